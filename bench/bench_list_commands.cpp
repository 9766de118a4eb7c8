#include "generated_links.h"
#include "list_position.h"
#include "shown_lists.h"
#include "size_arguments.h"

#include <benchmark/benchmark.h>

#include <QListView>

#include <memory>

// The links and the list controls that show them alone, doing what each
// command of the window does, with the layout and repaint that follow.

namespace {

class FilledLists : public ShownLists {
public:
    explicit FilledLists(const benchmark::State &state)
        : count(static_cast<int>(state.range(0)))
    {
        QStringList addresses = GeneratedLinks::urls(count);
        if (state.range(1) > 0)
            addresses.first() = GeneratedLinks::longUrl(state.range(1));
        links.reset(TextList(GeneratedLinks::names(count)), TextList(addresses));
        settle();
    }

    const int count;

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

// The texts a load has read going into both shown lists, until the lists are
// laid out and drawn: what start-up spends on the lists once the file is read.
void Lists_Fill(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const TextList names(GeneratedLinks::names(count));
    QStringList addresses = GeneratedLinks::urls(count);
    if (state.range(1) > 0)
        addresses.first() = GeneratedLinks::longUrl(state.range(1));
    const TextList urls(addresses);
    bool filled = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto lists = std::make_unique<ShownLists>();
        TextList nameTexts = names;
        TextList urlTexts = urls;
        state.ResumeTiming();
        lists->links.reset(std::move(nameTexts), std::move(urlTexts));
        settle();
        state.PauseTiming();
        filled = filled && lists->exposed && lists->names.count() == count
            && lists->urls.count() == count
            && lists->urls.listView()->indexAt(QPoint(1, 1)).row() == 0;
        lists.reset();
        state.ResumeTiming();
    }
    if (!filled)
        state.SkipWithError("the lists did not come up filled from their first row");
}

void Lists_Add(benchmark::State &state)
{
    FilledLists lists(state);
    int number = lists.count;
    for (auto _ : state) {
        ++number;
        lists.links.append(GeneratedLinks::name(number), GeneratedLinks::url(number));
        settle();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.names.count() != lists.count + state.iterations())
        state.SkipWithError("the lists did not grow by one link each time");
}

void Lists_Edit(benchmark::State &state, ListPosition where)
{
    FilledLists lists(state);
    const int position = positionIn(lists.count, where);
    lists.names.setSelectedPosition(position);
    settle();
    int number = 0;
    for (auto _ : state) {
        ++number;
        lists.links.replace(position, GeneratedLinks::name(number), GeneratedLinks::url(number));
        settle();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (lists.urls.itemText(position) != GeneratedLinks::url(number))
        state.SkipWithError("the edit did not reach the list");
}

// Each Delete is made on the lists at their full size, the link it took put
// back at the end outside the time: a run of more Deletes than links would
// otherwise delete from empty lists.
void Lists_Delete(benchmark::State &state, ListPosition where)
{
    FilledLists lists(state);
    bool eachRemovedOne = true;
    int number = lists.count;
    for (auto _ : state) {
        state.PauseTiming();
        const int position = positionIn(lists.count, where);
        lists.names.setSelectedPosition(position);
        settle();
        state.ResumeTiming();
        lists.links.remove(position);
        settle();
        state.PauseTiming();
        eachRemovedOne = eachRemovedOne && lists.names.count() == lists.count - 1;
        ++number;
        lists.links.append(GeneratedLinks::name(number), GeneratedLinks::url(number));
        settle();
        state.ResumeTiming();
    }
    if (const char *fault = lists.fault())
        return state.SkipWithError(fault);
    if (!eachRemovedOne)
        state.SkipWithError("the lists did not shrink by one link each time");
}

// Alternates between two positions far apart, so each pick scrolls.
void Lists_Pick(benchmark::State &state)
{
    FilledLists lists(state);
    const int positions[] = { qMin(10, lists.count - 1), qMax(0, lists.count - 10) };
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

BENCHMARK(Lists_Fill)->Apply(sizeArguments);
BENCHMARK(Lists_Add)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Lists_Edit, middle, ListPosition::Middle)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Lists_Delete, first, ListPosition::First)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Lists_Delete, middle, ListPosition::Middle)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Lists_Delete, last, ListPosition::Last)->Apply(sizeArguments);
BENCHMARK(Lists_Pick)->Apply(sizeArguments);
