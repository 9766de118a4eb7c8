#include "session/single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each attempt lost only to a copy that let go of the lock meanwhile.
constexpr int LockAttempts = 100;

bool isNamedBy(int descriptor, const QByteArray &path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::stat(path.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool isPrivate(const QByteArray &folder)
{
    struct stat status;
    return ::lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

bool fits(const QString &path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

} // namespace

// An flock on the open file.
SingleInstance::Lock SingleInstance::tryLock()
{
    if (m_lockHandle != -1)
        return Lock::Taken;
    const QByteArray path = QFile::encodeName(m_lockFilePath);
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        // The user's own: another user able to open it could hold the lock.
        const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            return Lock::Unavailable;
        }
        // Not blocking, and so never interrupted.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
        }
        // A holder removes the file as it lets go of it: the lock of a file
        // opened just before then guards a name that is no longer its own.
        if (isNamedBy(descriptor, path)) {
            m_lockHandle = descriptor;
            return Lock::Taken;
        }
        ::close(descriptor);
    }
    return Lock::Held;
}

void SingleInstance::unlock()
{
    if (m_lockHandle == -1)
        return;
    // Removed while still held, so that no one takes a lock on it meanwhile
    // that then guards nothing.
    ::unlink(QFile::encodeName(m_lockFilePath).constData());
    ::close(int(m_lockHandle));
    m_lockHandle = -1;
}

QString SingleInstance::identity(const QString &canonicalFolder)
{
    return canonicalFolder + u'\n' + QString::number(::getuid());
}

// In the user's runtime folder ($XDG_RUNTIME_DIR), or else in a folder of
// the user's own under the temporary folder, made with mode 0700 and checked
// to be the user's and no one else's, where no other user can reach the
// socket, take it or put something in its place.
QString SingleInstance::placeFor(const QString &name)
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const QString path = QDir(runtime).filePath(name);
        if (!runtime.isEmpty() && isPrivate(QFile::encodeName(runtime)) && fits(path))
            return path;
    }
    // A temporary folder deep down the tree would leave no room for the name.
    for (const QString &parent : { QDir::tempPath(), QStringLiteral("/tmp") }) {
        const QString folder
            = QDir(parent).filePath(QStringLiteral("tovrane-") + QString::number(::geteuid()));
        const QByteArray bytes = QFile::encodeName(folder);
        // Made if it is not there; one another user made first is not taken.
        if (fits(QDir(folder).filePath(name))
            && (::mkdir(bytes.constData(), 0700) == 0 || errno == EEXIST) && isPrivate(bytes))
            return QDir(folder).filePath(name);
    }
    return {};
}
