#pragma once

#include "link_store/link_store.h"

// A column of the links written out as a list, for a test to fill and
// compare; it stands for the store's TextList wherever one is asked for.
struct ListedTexts
{
    ListedTexts() = default;
    ListedTexts(QStringList entries) : entries(std::move(entries)) {}
    operator TextList() const { return TextList(entries); }

    QStringList entries;
};

// Loads the file into the two, which are expected to be empty.
inline LinkStore::Loaded loadInto(const LinkStore &store, ListedTexts &names, ListedTexts &urls)
{
    LinkStore::Loaded loaded = store.load();
    names.entries = loaded.names.toStringList();
    urls.entries = loaded.urls.toStringList();
    return loaded;
}
