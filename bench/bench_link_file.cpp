/*
 * Times reading a link file from disk into the two shown lists, and writing the lists back to it.
 * Both benchmarks build the file's bytes in memory and put them in a temporary folder before the
 * timed loop starts, then go through LinkStore on that path. What each run produced is checked,
 * the list lengths after a load and the file's bytes after the saves, and a mismatch ends the run
 * with an error instead of a figure.
 */
#include "generated_links.h"
#include "link_file_on_disk.h"
#include "link_store/link_store.h"
#include "shown_lists.h"
#include "size_arguments.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Loading fills a fresh pair of shown lists each time; the time includes the
// layout and first paint of the lists.
void LinkFile_Load(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    // The second argument is the length of link 1's URL; 0 leaves that URL as short as the others.
    const QByteArray bytes = GeneratedLinks::file(count, state.range(1));
    const LinkFileOnDisk file(bytes);
    if (!file.written)
        return state.SkipWithError("could not write the link file");
    const LinkStore store(file.path());

    for (auto _ : state) {
        state.PauseTiming();
        auto lists = std::make_unique<ShownLists>();
        if (!lists->exposed)
            return state.SkipWithError("the lists were not shown");
        state.ResumeTiming();
        LinkStore::Loaded loaded = store.load();
        lists->links.reset(std::move(loaded.names), std::move(loaded.urls));
        settle();
        state.PauseTiming();
        // Counted before the reset below destroys the lists, and with the clock stopped, so
        // neither the check nor the teardown is timed.
        const bool complete = lists->names.count() == count && lists->urls.count() == count;
        lists.reset();
        state.ResumeTiming();
        if (!complete)
            return state.SkipWithError("the lists do not hold every link");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * count);
}

void LinkFile_Save(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QByteArray bytes = GeneratedLinks::file(count, state.range(1));
    const LinkFileOnDisk file(bytes);
    if (!file.written)
        return state.SkipWithError("could not write the link file");
    const LinkStore store(file.path());
    ShownLists lists;
    if (!lists.exposed)
        return state.SkipWithError("the lists were not shown");
    LinkStore::Loaded loaded = store.load();
    lists.links.reset(std::move(loaded.names), std::move(loaded.urls));
    settle();

    for (auto _ : state) {
        if (!store.save(lists.links.names(), lists.links.urls()).saved)
            return state.SkipWithError("the save failed");
    }
    // Load followed by save must give back the generated bytes exactly, so any change to the
    // written format has to be made in GeneratedLinks::file too.
    if (file.read() != bytes)
        return state.SkipWithError("the saved file differs from the one loaded");
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(LinkFile_Load)->Apply(sizeArguments);
BENCHMARK(LinkFile_Save)->Apply(sizeArguments);
