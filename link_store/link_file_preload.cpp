#include "link_store/link_file_preload.h"

LinkFilePreload::LinkFilePreload(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    try {
        m_loaded = std::async(
            std::launch::async, [store = LinkStore(filePath)] { return store.load(); });
    } catch (...) {
        // Nothing started: the file is read where it is taken.
    }
}

std::optional<LinkStore::Loaded> LinkFilePreload::take()
{
    if (!m_loaded.valid())
        return std::nullopt;
    try {
        return m_loaded.get();
    } catch (...) {
        // Read again where it is taken, where a failure is reported.
        return std::nullopt;
    }
}
