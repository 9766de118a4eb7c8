#pragma once

#include <QFileDevice>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes to a file and, from a thread of its own, has the system put each
// few megabytes on disk soon after they are written, while the writer goes
// on: the sync that ends a save then finds little left to do. Where the
// system cannot, the bytes go to the file all the same and that sync does
// the whole work. The early syncs make nothing durable that the save's own
// sync would not, and a failure they meet is still that sync's to report.
class EarlyWriteback : public QIODevice
{
public:
    static constexpr qint64 DefaultStride = 4 * 1024 * 1024;

    explicit EarlyWriteback(QFileDevice &file, qint64 stride = DefaultStride);
    ~EarlyWriteback() override;

    bool isSequential() const override { return true; }
    // Waits for the sync under way, if any; the file must stay open until
    // then.
    void close() override;

    // How many times the system put the file's data on disk early.
    qint64 syncsDone() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void askForSync();
    void syncWhileAsked(int handle);
    void stop();

    QFileDevice &m_file;
    const qint64 m_stride;
    bool m_asking;
    qint64 m_written = 0;
    qint64 m_asked = 0; // the bytes the thread was last asked to sync, up to

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    qint64 m_target = 0;
    qint64 m_synced = 0;
    bool m_stopping = false;
};
