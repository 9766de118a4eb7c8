#include "link_store/early_writeback.h"

#include "link_store/file_system.h"

#include <system_error>

EarlyWriteback::EarlyWriteback(QFileDevice &file, qint64 stride)
    : m_file(file)
    , m_stride(stride)
    , m_asking(FileSystem::canStartWriteback())
{
}

EarlyWriteback::~EarlyWriteback()
{
    stop();
}

void EarlyWriteback::close()
{
    stop();
    QIODevice::close();
}

qint64 EarlyWriteback::writebacksStarted() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

qint64 EarlyWriteback::readData(char *data, qint64 maxSize)
{
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    return -1;
}

qint64 EarlyWriteback::writeData(const char *data, qint64 size)
{
    const qint64 written = m_file.write(data, size);
    if (written < 0) {
        setErrorString(m_file.errorString());
        return written;
    }
    m_written += written;
    if (m_asking && m_written - m_asked >= m_stride)
        askForWriteback();
    return written;
}

void EarlyWriteback::askForWriteback()
{
    if (!m_thread.joinable()) {
        try {
            const int handle = m_file.handle();
            m_thread = std::thread([this, handle] { startWritebacks(handle); });
        } catch (const std::system_error &) {
            // Without a thread the sync does the whole work.
            m_asking = false;
            return;
        }
    }
    m_asked = m_written;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_target = m_written;
    }
    m_wake.notify_one();
}

void EarlyWriteback::startWritebacks(int handle)
{
    qint64 sent = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_target > sent; });
        if (m_target <= sent)
            return;
        const qint64 target = m_target;
        lock.unlock();
        const bool started = FileSystem::startWriteback(handle, sent, target - sent);
        lock.lock();
        // A file the system refuses once it refuses every time.
        if (!started)
            return;
        ++m_started;
        sent = target;
    }
}

void EarlyWriteback::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}
