#include "event_loop.h"
#include "generated_links.h"
#include "link_file_on_disk.h"
#include "list_position.h"
#include "main_window/form1.h"
#include "recording_messenger.h"
#include "recording_url_opener.h"
#include "size_arguments.h"
#include "widgets/simple_combo_box.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <utility>

// The real window on a link file of 1,000 to 1,000,000 links, and on one
// whose first link has a 50 MB URL, driven through its controls as a user
// would: type into the boxes, pick in a list, click a button.

namespace {

// Whether the window keeps its journal of the changes, as it does unless told.
enum class Journal { On, Off };

class ShownWindow {
public:
    explicit ShownWindow(const benchmark::State &state, Journal journal = Journal::On)
        : count(static_cast<int>(state.range(0)))
        , file(GeneratedLinks::file(count, state.range(1)))
    {
        Form1::Services services;
        services.linkFilePath = file.path();
        services.journal = journal == Journal::On;
        services.messenger = &messenger;
        services.urlOpener = &opener;
        window = std::make_unique<Form1>(services);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        settle();
        nameBox = window->findChild<QLineEdit *>(QStringLiteral("Frequencytext"));
        urlBox = window->findChild<QLineEdit *>(QStringLiteral("Durationtext"));
        nameList = window->findChild<SimpleComboBox *>(QStringLiteral("Frequencylist"));
        urlList = window->findChild<SimpleComboBox *>(QStringLiteral("Durationlist"));
    }

    QPushButton *button(const char *name) const
    {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }

    // Why the run cannot be trusted, or null.
    const char *fault() const
    {
        if (!file.written || !exposed || !nameBox || !urlBox || !nameList || !urlList)
            return "the window did not come up with its controls";
        if (nameList->count() != urlList->count())
            return "the two lists are no longer the same length";
        if (!messenger.shown.isEmpty())
            return "the window showed a message instead of doing the command";
        return nullptr;
    }

    const int count;
    LinkFileOnDisk file;
    RecordingMessenger messenger;
    RecordingUrlOpener opener;
    std::unique_ptr<Form1> window;
    bool exposed = false;
    QLineEdit *nameBox = nullptr;
    QLineEdit *urlBox = nullptr;
    SimpleComboBox *nameList = nullptr;
    SimpleComboBox *urlList = nullptr;
};

// Times each click of a button alone: what sets it up, and what the setting
// up leaves for the event loop, run outside the time.
template <typename Prepare>
void timeClicks(benchmark::State &state, QPushButton *button, Prepare prepare)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        settle();
        state.ResumeTiming();
        button->click();
        settle();
    }
}

void Window_Add(benchmark::State &state, Journal journal)
{
    ShownWindow shown(state, journal);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    int number = shown.count;
    timeClicks(state, shown.button("Frequencyadd"), [&] {
        ++number;
        shown.nameBox->setText(GeneratedLinks::name(number));
        shown.urlBox->setText(GeneratedLinks::url(number));
    });
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (shown.urlList->count() != shown.count + state.iterations())
        state.SkipWithError("Add did not append a link each time");
}

// The first Add of a window, which makes the journal and sets its thread
// reading the link file once: a fresh window for each run, made and taken
// down, its lists and its file with it, outside the time.
void Window_FirstAdd(benchmark::State &state, Journal journal)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<ShownWindow> shown(std::in_place, state, journal);
        if (const char *fault = shown->fault())
            return state.SkipWithError(fault);
        shown->nameBox->setText(GeneratedLinks::name(shown->count + 1));
        shown->urlBox->setText(GeneratedLinks::url(shown->count + 1));
        settle();
        state.ResumeTiming();
        shown->button("Frequencyadd")->click();
        settle();
        state.PauseTiming();
        const bool added = shown->urlList->count() == shown->count + 1;
        shown.reset();
        state.ResumeTiming();
        if (!added)
            return state.SkipWithError("Add did not append the link");
    }
}

void Window_Edit(benchmark::State &state, ListPosition where, Journal journal)
{
    ShownWindow shown(state, journal);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    const int position = positionIn(shown.count, where);
    int number = 0;
    timeClicks(state, shown.button("Frequencyedit"), [&] {
        ++number;
        shown.nameList->setSelectedPosition(position);
        shown.nameBox->setText(GeneratedLinks::name(number));
        shown.urlBox->setText(GeneratedLinks::url(number));
    });
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (shown.urlList->itemText(position) != GeneratedLinks::url(number))
        state.SkipWithError("Edit did not change the picked link");
}

// Each Delete is made on the list at its full size, a link added back by an
// Add outside the time: a run of more Deletes than links would otherwise
// click Delete on an empty list.
void Window_Delete(benchmark::State &state, ListPosition where, Journal journal)
{
    ShownWindow shown(state, journal);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    QPushButton *const add = shown.button("Frequencyadd");
    bool eachRemovedOne = true;
    bool deletedOne = false;
    int number = shown.count;
    timeClicks(state, shown.button("Frequencydelete"), [&] {
        if (std::exchange(deletedOne, true)) {
            eachRemovedOne = eachRemovedOne && shown.nameList->count() == shown.count - 1;
            ++number;
            shown.nameBox->setText(GeneratedLinks::name(number));
            shown.urlBox->setText(GeneratedLinks::url(number));
            add->click();
        }
        shown.nameList->setSelectedPosition(positionIn(shown.count, where));
    });
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (!eachRemovedOne || shown.nameList->count() != shown.count - 1)
        state.SkipWithError("Delete did not remove a link each time");
}

// A pick in the name list, which the window carries over to the URL list and
// the two boxes; alternating far apart, so each pick scrolls both lists.
void Window_Pick(benchmark::State &state)
{
    ShownWindow shown(state);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    const int positions[] = { qMin(10, shown.count - 1), qMax(0, shown.count - 10) };
    int turn = 0;
    for (auto _ : state) {
        shown.nameList->setSelectedPosition(positions[turn]);
        settle();
        turn = 1 - turn;
    }
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (shown.urlBox->text() != GeneratedLinks::url(positions[1 - turn] + 1))
        state.SkipWithError("the pick did not reach the URL box");
}

// Picks the link whose URL is 50 MB long, and another, in turn.
void Window_PickLongUrl(benchmark::State &state)
{
    ShownWindow shown(state);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    int turn = 0;
    for (auto _ : state) {
        shown.nameList->setSelectedPosition(turn == 0 ? 0 : 1);
        settle();
        turn = 1 - turn;
    }
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    // A line edit holds no more than its maximum length of a text.
    const qsizetype expected = turn == 1 ? qMin<qsizetype>(LongUrlLength, shown.urlBox->maxLength())
                                         : GeneratedLinks::url(2).size();
    if (shown.urlBox->text().size() != expected)
        state.SkipWithError("the pick did not reach the URL box");
}

// Picks the link whose URL is 50 MB long and edits it with both boxes as the
// pick left them, which keeps the whole URL; then opens it, which hands it on
// whole.
void Window_EditLongUrl(benchmark::State &state, Journal journal)
{
    ShownWindow shown(state, journal);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    timeClicks(state, shown.button("Frequencyedit"), [&] {
        shown.nameList->setSelectedPosition(1);
        shown.nameList->setSelectedPosition(0);
    });
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (shown.urlList->itemText(0).size() != LongUrlLength)
        state.SkipWithError("Edit did not keep the whole URL");
}

void Window_OpenLongUrl(benchmark::State &state)
{
    ShownWindow shown(state);
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    QPushButton *open = shown.button("Openlink");
    shown.nameList->setSelectedPosition(0);
    settle();
    qsizetype handedOver = 0;
    for (auto _ : state) {
        open->click();
        settle();
        state.PauseTiming();
        handedOver = shown.opener.opened.isEmpty() ? 0 : shown.opener.opened.back().size();
        shown.opener.opened.clear();
        state.ResumeTiming();
    }
    if (const char *fault = shown.fault())
        return state.SkipWithError(fault);
    if (handedOver != LongUrlLength)
        state.SkipWithError("Open did not hand over the whole URL");
}

} // namespace

// Each command with its journal and, side by side, without.
BENCHMARK_CAPTURE(Window_Add, journal, Journal::On)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Add, no_journal, Journal::Off)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_FirstAdd, journal, Journal::On)
    ->Apply(sizeArguments)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(Window_FirstAdd, no_journal, Journal::Off)
    ->Apply(sizeArguments)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(Window_Edit, middle, ListPosition::Middle, Journal::On)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Edit, middle_no_journal, ListPosition::Middle, Journal::Off)
    ->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, first, ListPosition::First, Journal::On)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, first_no_journal, ListPosition::First, Journal::Off)
    ->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, middle, ListPosition::Middle, Journal::On)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, middle_no_journal, ListPosition::Middle, Journal::Off)
    ->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, last, ListPosition::Last, Journal::On)->Apply(sizeArguments);
BENCHMARK_CAPTURE(Window_Delete, last_no_journal, ListPosition::Last, Journal::Off)
    ->Apply(sizeArguments);
BENCHMARK(Window_Pick)->Apply(sizeArguments);
BENCHMARK(Window_PickLongUrl)
    ->ArgNames({ "links", "long_url" })
    ->Args({ 1000, LongUrlLength })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Window_EditLongUrl, journal, Journal::On)
    ->ArgNames({ "links", "long_url" })
    ->Args({ 1000, LongUrlLength })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Window_EditLongUrl, no_journal, Journal::Off)
    ->ArgNames({ "links", "long_url" })
    ->Args({ 1000, LongUrlLength })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Window_OpenLongUrl)
    ->ArgNames({ "links", "long_url" })
    ->Args({ 1000, LongUrlLength })
    ->Unit(benchmark::kMillisecond);
