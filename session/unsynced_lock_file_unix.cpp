#include "session/unsynced_lock_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The name QLockFile gives the process that holds a lock, and compares with
// the name of the process its number belongs to when judging the lock.
QByteArray processName()
{
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof program)
        return {};
    QByteArray path(program, length);
    // A program file replaced while it runs.
    const QByteArray deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(QFile::decodeName(path)).fileName().toUtf8();
}

QByteArray contents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + processName() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n';
}

// Both kinds, as QLockFile takes them: an flock for local file systems, a
// record lock for networked ones. Removing a stale lock takes them first.
bool holdLocks(int descriptor)
{
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return false;
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_SETLK, &whole) == 0;
}

bool writeAll(int descriptor, const QByteArray &bytes)
{
    const char *unwritten = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t count = ::write(descriptor, unwritten, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        unwritten += count;
        left -= static_cast<size_t>(count);
    }
    return true;
}

} // namespace

UnsyncedLockFile::UnsyncedLockFile(const QString &path)
    : m_path(path)
{
}

UnsyncedLockFile::~UnsyncedLockFile()
{
    unlock();
}

bool UnsyncedLockFile::isLocked() const
{
    return m_descriptor >= 0;
}

bool UnsyncedLockFile::tryLock()
{
    if (isLocked())
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    if (!holdLocks(descriptor) || !writeAll(descriptor, contents())) {
        ::unlink(path.constData());
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}

void UnsyncedLockFile::unlock()
{
    if (!isLocked())
        return;
    // Removed while still locked, so that no one judges it stale meanwhile.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_descriptor);
    m_descriptor = -1;
}
