#include "link_store/file_system.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <QTemporaryFile>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileSystem {

Kind kindAt(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Kind::Missing;
    return info.isFile() ? Kind::Regular : Kind::Other;
}

Kind openForReading(const QString &path, QFile &file)
{
    const Kind kind = kindAt(path);
    if (kind != Kind::Regular)
        return kind;
#ifdef Q_OS_WIN
    // Qt opens without leave to delete, and a file held open so cannot be
    // replaced: another copy's read would fail this one's save.
    const HANDLE handle = ::CreateFileW(qUtf16Printable(path), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Kind::Regular;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return Kind::Other;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        return Kind::Regular;
    }
#else
    // Between the look and the open another program may put a FIFO there;
    // opened without waiting, what was opened is looked at again.
    const int descriptor
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Kind::Regular;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return Kind::Other;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
#endif
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        ::close(descriptor);
    return Kind::Regular;
}

bool hasOtherNames(const QString &path)
{
#ifdef Q_OS_WIN
    // Opened without backup semantics, a folder is not opened at all.
    const HANDLE file = ::CreateFileW(qUtf16Printable(path), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    return known && information.nNumberOfLinks > 1;
#else
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_nlink > 1;
#endif
}

WriteProblem writeProblem(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
#ifdef Q_OS_WIN
    // Windows grants writing by access lists that only an attempt reads right.
    QTemporaryFile probe(path + QStringLiteral(".XXXXXX"));
    if (!probe.open())
        return { folder, probe.errorString() };
    if (kindAt(path) == Kind::Regular && !file.isWritable())
        return { path, QStringLiteral("The file is read-only") };
#else
    // The new file is made in the folder and renamed over the old one.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return { folder, qt_error_string(errno) };
    if (kindAt(path) == Kind::Regular && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return { path, qt_error_string(errno) };
#endif
    return {};
}

bool syncToDisk(int handle)
{
#ifdef Q_OS_WIN
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    return FlushFileBuffers(file) || GetLastError() == ERROR_INVALID_FUNCTION;
#else
    int result;
    do
        result = ::fsync(handle);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
#endif
}

bool syncFolderOf(const QString &path)
{
#ifdef Q_OS_WIN
    // Windows keeps a new name with the file.
    Q_UNUSED(path)
    return true;
#else
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    const bool synced = syncToDisk(descriptor);
    const int syncError = errno;
    ::close(descriptor);
    errno = syncError;
    return synced;
#endif
}

QString freeBackupPath(const QString &path)
{
    QString candidate = path + QStringLiteral(".bak");
    for (int number = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = path + QStringLiteral(".%1.bak").arg(number);
    return candidate;
}

} // namespace FileSystem

void SystemError::clear()
{
#ifdef Q_OS_WIN
    SetLastError(ERROR_SUCCESS);
#else
    errno = 0;
#endif
}

int SystemError::last()
{
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}
