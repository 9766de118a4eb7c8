#pragma once

#include <QString>
#include <QtGlobal>

// A lock file as QLockFile makes it, with the same contents, and held as it
// holds one (locked on Unix, open to readers only on Windows), so that a
// QLockFile on the same path reads its holder and leaves it alone; but
// without waiting for the disk to hold it, which QLockFile does on every
// lock: a few milliseconds on an idle disk, far more on a busy one. A lock whose writing a crash
// cut short is unreadable, and taken over as such. Only a new lock file: one already there is for
// QLockFile to judge.
class UnsyncedLockFile {
public:
    explicit UnsyncedLockFile(const QString &path);
    ~UnsyncedLockFile();
    UnsyncedLockFile(const UnsyncedLockFile &) = delete;
    UnsyncedLockFile &operator=(const UnsyncedLockFile &) = delete;

    // False where a file of that name is there, or none can be made.
    bool tryLock();
    void unlock();
    bool isLocked() const;

private:
    QString m_path;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_descriptor = -1;
#endif
};
