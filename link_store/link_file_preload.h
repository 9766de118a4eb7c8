#pragma once

#include "link_store/link_store.h"

#include <future>
#include <optional>

// The link file read on a thread of its own while the window is made, so
// that reading it costs the start-up no time. Made once this copy of the
// program holds the folder, so that no other copy saves the file in between.
// Its end waits for the read.
class LinkFilePreload {
public:
    // Reads nothing for an empty path.
    explicit LinkFilePreload(const QString &filePath);

    // Waits for the read to end; nothing when there was none, when its
    // thread could not start or the read failed, or once taken: the file is
    // then to be read where it is needed.
    std::optional<LinkStore::Loaded> take();

private:
    std::future<LinkStore::Loaded> m_loaded;
};
