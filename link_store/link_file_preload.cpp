#include "link_store/link_file_preload.h"

LinkFilePreload::LinkFilePreload(const QString &filePath, QStringConverter::Encoding encoding)
    : m_filePath(filePath)
    , m_encoding(encoding)
{
    if (m_filePath.isEmpty())
        return;
    try {
        m_reader = std::thread([this] {
            try {
                m_loaded = LinkStore(m_filePath, m_encoding).load();
            } catch (...) {
                // Read again where it is taken, where a failure is reported.
            }
        });
    } catch (...) {
        // Nothing started, nothing to join: the file is read where it is taken.
    }
}

LinkFilePreload::~LinkFilePreload()
{
    wait();
}

void LinkFilePreload::wait()
{
    if (m_reader.joinable())
        m_reader.join();
}

std::optional<LinkStore::Loaded> LinkFilePreload::take()
{
    wait();
    std::optional<LinkStore::Loaded> loaded = std::move(m_loaded);
    m_loaded.reset();
    return loaded;
}
