#pragma once

#include "link_store/link_store.h"

#include <new>
#include <stdexcept>

// A store whose first loads or saves fail as often as asked: a load or a
// save that throws, as when memory runs out; a save that fails as on a disk
// that is full for a while; and a save whose new file is put in place but
// not known to be on disk.
class FailingStore : public LinkStore {
public:
    using LinkStore::LinkStore;

    Loaded load() const override
    {
        if (throwingLoads > 0) {
            --throwingLoads;
            throw std::bad_alloc();
        }
        return LinkStore::load();
    }

    SaveOutcome save(
        const TextList &names, const TextList &urls, const OriginalChoice &original) const override
    {
        if (throwingSaves > 0) {
            --throwingSaves;
            throw std::runtime_error("the disk went away");
        }
        if (failingSaves > 0) {
            --failingSaves;
            SaveOutcome outcome;
            outcome.errorString = QStringLiteral("No space left on device");
            return outcome;
        }
        SaveOutcome outcome = LinkStore::save(names, urls, original);
        if (unsyncedSaves > 0 && outcome.saved) {
            --unsyncedSaves;
            outcome.saved = false;
            outcome.errorString = QStringLiteral("Input/output error");
        }
        return outcome;
    }

    mutable int throwingLoads = 0;
    mutable int throwingSaves = 0;
    mutable int failingSaves = 0;
    mutable int unsyncedSaves = 0;
};
