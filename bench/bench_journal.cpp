#include "generated_links.h"
#include "link_store/link_journal.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// One change written to the journal as a command writes it, its sync left
// to the journal's thread; and, side by side, the same bytes written and
// synced before the call returns, as a journal without that thread would.

namespace {

void Journal_Append(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return state.SkipWithError("no folder for the journal");
    LinkJournal journal(dir.filePath(QStringLiteral("Tovrane.txt.journal")),
                        LinkStore::Fingerprint());
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray name = GeneratedLinks::name(++number).toUtf8();
        const QByteArray url = GeneratedLinks::url(number).toUtf8();
        state.ResumeTiming();
        if (!journal.added(name, url))
            return state.SkipWithError(qPrintable(journal.problem()));
    }
}

void Journal_AppendSyncedInline(benchmark::State &state)
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("synced")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return state.SkipWithError("no file to write");
    int number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A change's record is about as long as its two texts and 40 bytes.
        ++number;
        const QByteArray record = GeneratedLinks::name(number).toUtf8()
            + GeneratedLinks::url(number).toUtf8() + QByteArray(40, 'r');
        state.ResumeTiming();
        if (file.write(record) != record.size() || ::fdatasync(file.handle()) != 0)
            return state.SkipWithError("the write or its sync failed");
    }
#else
    state.SkipWithError("fdatasync is Linux's");
#endif
}

} // namespace

BENCHMARK(Journal_Append)->Unit(benchmark::kMicrosecond);
BENCHMARK(Journal_AppendSyncedInline)->Unit(benchmark::kMicrosecond);
