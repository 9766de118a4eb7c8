#pragma once

#include <QString>
#include <QtGlobal>

// A lock file that the system holds for this process, and lets go of with
// it however it ends: an flock on the open file on Unix, the file open to
// no one else on Windows. A lock file a killed copy left is no lock; nothing
// in the file is read, no process number judged.
class ProcessLockFile {
public:
    enum class Outcome {
        Taken,
        Held, // by another process
        Unavailable, // the file cannot be made or opened, as in a read-only folder
    };

    explicit ProcessLockFile(const QString &path)
        : m_path(path)
    {
    }
    ~ProcessLockFile() { unlock(); }
    ProcessLockFile(const ProcessLockFile &) = delete;
    ProcessLockFile &operator=(const ProcessLockFile &) = delete;

    Outcome tryLock();
    // Removes the file and lets go of it.
    void unlock();

private:
    QString m_path;
    qintptr m_handle = -1; // a descriptor on Unix, a HANDLE on Windows
};
