#include "generated_links.h"
#include "journal/link_journal.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

// One change written to the journal as a command writes it: the record
// written and synced to disk before the call returns.

namespace {

void Journal_Append(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return state.SkipWithError("no folder for the journal");
    LinkJournal journal(
        dir.filePath(QStringLiteral("Tovrane.txt.journal")), LinkStore::Fingerprint());
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const JournalChange change { JournalChange::Kind::Added, -1, GeneratedLinks::name(++number),
            GeneratedLinks::url(number) };
        state.ResumeTiming();
        if (!journal.append(LinkJournal::recordOf(change)))
            return state.SkipWithError(qPrintable(journal.problem()));
    }
}

} // namespace

BENCHMARK(Journal_Append)->Unit(benchmark::kMicrosecond);
