#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process may grow beyond a limit: a write
// past it fails with EFBIG, the way a full disk fails with ENOSPC, and this
// holds for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 byteLimit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = static_cast<rlim_t>(byteLimit);
        m_applied = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        // The signal would end the process instead of failing the write.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    bool m_applied = false;
    void (*m_previousHandler)(int) = nullptr;
};
#endif
