/*
 * Passes each write straight to the file and has one helper thread sync the data in strides. The
 * writer raises m_target under the mutex and wakes the thread, which syncs with the mutex
 * released, so that writing does not wait for the disk. stop() ends and joins the thread, called
 * from close() or the destructor.
 */
#include "link_store/early_writeback.h"

#include "link_store/file_system.h"

#include <system_error>

EarlyWriteback::EarlyWriteback(QFileDevice &file, qint64 stride)
    : m_file(file)
    , m_stride(stride)
    , m_asking(FileSystem::canSyncFromElsewhere())
{
}

EarlyWriteback::~EarlyWriteback()
{
    // Destroying a std::thread that is still joinable ends the program.
    stop();
}

void EarlyWriteback::close()
{
    stop();
    QIODevice::close();
}

qint64 EarlyWriteback::syncsDone() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_synced;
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
    // With a stride of 4 MiB, two writes of 3 MiB ask once, at 6 MiB, and the next request is due
    // at 10 MiB.
    if (m_asking && m_written - m_asked >= m_stride)
        askForSync();
    return written;
}

void EarlyWriteback::askForSync()
{
    if (!m_thread.joinable()) {
        try {
            const int handle = m_file.handle();
            m_thread = std::thread([this, handle] { syncWhileAsked(handle); });
        } catch (const std::system_error &) {
            // Without a thread the save's own sync does the whole work.
            m_asking = false;
            return;
        }
    }
    // Reached only with a thread running or just started.
    m_asked = m_written;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Overwritten rather than queued, so requests made during a slow sync merge into one.
        m_target = m_written;
    }
    m_wake.notify_one();
}

// Each sync takes all that was written before it started; what is written
// meanwhile waits for the next.
void EarlyWriteback::syncWhileAsked(int handle)
{
    const int descriptor = FileSystem::openForSyncing(handle);
    qint64 synced = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (descriptor >= 0) {
        m_wake.wait(lock, [&] { return m_stopping || m_target > synced; });
        // True here only when stopping; a target not yet synced still gets its sync first.
        if (m_target <= synced)
            break;
        // Copied because m_target may rise while the mutex is released.
        const qint64 target = m_target;
        lock.unlock();
        const bool done = FileSystem::syncData(descriptor);
        lock.lock();
        if (!done)
            break;
        ++m_synced;
        synced = target;
    }
    lock.unlock();
    FileSystem::closeForSyncing(descriptor);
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
