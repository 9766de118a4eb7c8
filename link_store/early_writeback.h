#pragma once

#include <QFileDevice>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes to a file and has the system start putting each few megabytes of
// it on disk as soon as they are written, from a thread of its own so that
// the writer does not wait for that: the sync that ends a save then finds
// little left to do. Where the system cannot start a write-back, the bytes
// go to the file all the same and the sync does the whole work.
class EarlyWriteback : public QIODevice
{
public:
    static constexpr qint64 DefaultStride = 4 * 1024 * 1024;

    explicit EarlyWriteback(QFileDevice &file, qint64 stride = DefaultStride);
    ~EarlyWriteback() override;

    bool isSequential() const override { return true; }
    // Waits until the write-backs asked for have been started; the file
    // must stay open until then.
    void close() override;

    // How many write-backs the system has started.
    qint64 writebacksStarted() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void askForWriteback();
    void startWritebacks(int handle);
    void stop();

    QFileDevice &m_file;
    const qint64 m_stride;
    bool m_asking;
    qint64 m_written = 0;
    qint64 m_asked = 0; // the bytes the thread was last asked to start on

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    qint64 m_target = 0;
    qint64 m_started = 0;
    bool m_stopping = false;
};
