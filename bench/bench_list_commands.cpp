#include "generated_links.h"
#include "list_position.h"
#include "shown_lists.h"

#include <benchmark/benchmark.h>

// The list controls alone, doing what each command of the window does to
// both lists, with the layout and repaint that follow.

namespace {

constexpr int LinkCount = 100000;

class FilledLists : public ShownLists
{
public:
    FilledLists()
    {
        names.addItems(TextList(GeneratedLinks::names(LinkCount)));
        urls.addItems(TextList(GeneratedLinks::urls(LinkCount)));
        settle();
    }

    // Why the run cannot be trusted, or null.
    const char *fault() const
    {
        if (!exposed)
            return "the lists were not shown";
        if (names.count() != urls.count())
            return "the two lists are no longer the same length";
        return nullptr;
    }
};

void Lists_Add(benchmark::State &state)
{
    FilledLists lists;
    int number = LinkCount;
    for (auto _ : state) {
        ++number;
        lists.names.addItem(GeneratedLinks::name(number));
        lists.urls.addItem(GeneratedLinks::url(number));
        settle();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.names.count() != LinkCount + state.iterations())
        state.SkipWithError("the lists did not grow by one link each time");
}

void Lists_Edit(benchmark::State &state, ListPosition where)
{
    FilledLists lists;
    const int position = positionIn(LinkCount, where);
    lists.names.setSelectedPosition(position);
    settle();
    int number = 0;
    for (auto _ : state) {
        ++number;
        lists.names.setItemText(position, GeneratedLinks::name(number));
        lists.urls.setItemText(position, GeneratedLinks::url(number));
        settle();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.urls.itemText(position) != GeneratedLinks::url(number))
        state.SkipWithError("the edit did not reach the list");
}

void Lists_Delete(benchmark::State &state, ListPosition where)
{
    FilledLists lists;
    for (auto _ : state) {
        state.PauseTiming();
        const int position = positionIn(lists.names.count(), where);
        lists.names.setSelectedPosition(position);
        settle();
        state.ResumeTiming();
        lists.names.removeItem(position);
        lists.urls.removeItem(position);
        settle();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.names.count() != LinkCount - state.iterations())
        state.SkipWithError("the lists did not shrink by one link each time");
}

// Alternates between two positions far apart, so each pick scrolls.
void Lists_Pick(benchmark::State &state)
{
    FilledLists lists;
    const int positions[] = {positionIn(LinkCount, ListPosition::First) + 10,
                             positionIn(LinkCount, ListPosition::Last) - 10};
    int turn = 0;
    for (auto _ : state) {
        lists.names.setSelectedPosition(positions[turn]);
        settle();
        turn = 1 - turn;
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.urls.selectedPosition() != lists.names.selectedPosition())
        state.SkipWithError("the URL list did not follow the pick");
}

} // namespace

BENCHMARK(Lists_Add)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lists_Edit, middle, ListPosition::Middle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lists_Delete, first, ListPosition::First)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lists_Delete, middle, ListPosition::Middle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lists_Delete, last, ListPosition::Last)->Unit(benchmark::kMillisecond);
BENCHMARK(Lists_Pick)->Unit(benchmark::kMillisecond);
