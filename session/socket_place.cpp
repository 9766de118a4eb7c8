#include "session/socket_place.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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

QString SocketPlace::pathFor(const QString &name)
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
