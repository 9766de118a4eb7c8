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

} // namespace

// An flock on the open file.
SingleInstance::Lock SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_lockFilePath);
    int descriptor;
    // The user's own: another user able to open it could hold the lock.
    do
        descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return Lock::Unavailable;
    // Not blocking, and so never interrupted.
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    // A holder removes the file as it lets go of it: the lock of a file
    // opened just before then guards a name that is no longer its own, and
    // is held by the next copy or soon taken by a later attempt.
    if (locked && isNamedBy(descriptor, path)) {
        m_lockHandle = descriptor;
        return Lock::Taken;
    }
    ::close(descriptor);
    return locked || error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
}

void SingleInstance::unlock()
{
    // Removed while still held, so that no one takes a lock on it meanwhile
    // that then guards nothing.
    ::unlink(QFile::encodeName(m_lockFilePath).constData());
    ::close(int(m_lockHandle));
}

QString SingleInstance::identity(const QString &canonicalFolder)
{
    return canonicalFolder + u'\n' + QString::number(::getuid());
}

// In the user's runtime folder ($XDG_RUNTIME_DIR), or else in a folder of
// the user's own under the temporary folder, made with mode 0700: one
// checked to be the user's and no one else's, where no other user can reach
// the socket, take it or put something in its place.
QString SingleInstance::placeFor(const QString &name)
{
    const QString own = QStringLiteral("tovrane-") + QString::number(::geteuid());
    // A temporary folder deep down the tree would leave no room for the name.
    QStringList folders { QDir(QDir::tempPath()).filePath(own), QStringLiteral("/tmp/") + own };
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        folders.prepend(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (const QString &folder : folders) {
        const QByteArray bytes = QFile::encodeName(folder);
        const QString path = QDir(folder).filePath(name);
        // Made if it is not there; one another user made first is not taken.
        if (!folder.isEmpty()
            && size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path)
            && (::mkdir(bytes.constData(), 0700) == 0 || errno == EEXIST) && isPrivate(bytes))
            return path;
    }
    return {};
}
