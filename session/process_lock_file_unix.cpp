#include "session/process_lock_file.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each attempt lost only to a copy that let go of the lock meanwhile.
constexpr int Attempts = 100;

bool isNamedBy(int descriptor, const QByteArray &path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::stat(path.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ProcessLockFile::Outcome ProcessLockFile::tryLock()
{
    if (m_handle != -1)
        return Outcome::Taken;
    const QByteArray path = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // The user's own: another user able to open it could hold the lock.
        const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            return Outcome::Unavailable;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EINTR)
                continue;
            return error == EWOULDBLOCK ? Outcome::Held : Outcome::Unavailable;
        }
        // A holder removes the file as it lets go of it: the lock of a file
        // opened just before then guards a name that is no longer its own.
        if (isNamedBy(descriptor, path)) {
            m_handle = descriptor;
            return Outcome::Taken;
        }
        ::close(descriptor);
    }
    return Outcome::Held;
}

void ProcessLockFile::unlock()
{
    if (m_handle == -1)
        return;
    // Removed while still held, so that no one takes a lock on it meanwhile
    // that then guards nothing.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(int(m_handle));
    m_handle = -1;
}
