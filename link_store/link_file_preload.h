#pragma once

#include "link_store/link_store.h"

#include <optional>
#include <thread>

// The link file read on a thread of its own from the program's first
// moment, so that reading it costs no time while Qt starts and the window
// is made. Read before this copy of the program knows that it is the only
// one, it may be of a file that another copy replaced since: whoever takes
// it asks the store whether the file still holds what was read.
class LinkFilePreload
{
public:
    // Made on the main thread before anything else of Qt's; reads nothing
    // for an empty path.
    explicit LinkFilePreload(const QString &filePath,
                             QStringConverter::Encoding encoding = QStringConverter::System);
    // Waits for the read to end.
    ~LinkFilePreload();
    LinkFilePreload(const LinkFilePreload &) = delete;
    LinkFilePreload &operator=(const LinkFilePreload &) = delete;

    // Until the read has ended.
    void wait();

    QString filePath() const { return m_filePath; }
    QStringConverter::Encoding encoding() const { return m_encoding; }

    struct Loaded
    {
        LinkStore::LoadOutcome outcome;
        TextList names;
        TextList urls;
    };
    // Waits for the read to end; nothing when there was none, when it
    // failed, or once taken.
    std::optional<Loaded> take();

private:
    QString m_filePath;
    QStringConverter::Encoding m_encoding;
    std::optional<Loaded> m_loaded;
    std::thread m_reader;
};
