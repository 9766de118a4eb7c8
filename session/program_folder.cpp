#include "session/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <qt_windows.h>

#include <vector>
#endif

namespace ProgramFolder {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ProgramFolder", text);
}

#if defined(Q_OS_LINUX)
// The link's target as bytes: a file name need not be text in any encoding.
bool readProgramPath(QByteArray &path, int &error)
{
    for (qsizetype room = 4096; room <= 1 << 20; room *= 4) {
        path.resize(room);
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), size_t(room));
        if (length < 0) {
            error = errno;
            return false;
        }
        if (length < room) {
            path.resize(length);
            return true;
        }
    }
    error = ENAMETOOLONG;
    return false;
}
#endif

} // namespace

Found find()
{
#if defined(Q_OS_LINUX)
    QByteArray program;
    int error = 0;
    if (!readProgramPath(program, error) || !program.startsWith('/')) {
        return { QString(),
            tr("Tovrane cannot tell which folder it is in (%1), and so where to keep its "
               "list.")
                .arg(qt_error_string(error)) };
    }
    const QByteArray folder = program.left(qMax<qsizetype>(program.lastIndexOf('/'), 1));
    const QString path = QFile::decodeName(folder);
    // Qt opens files by names it encodes from text, and this name would come
    // out as another one.
    if (QFile::encodeName(path) != folder) {
        return { QString(),
            tr("The name of the folder Tovrane is in, %1, is not valid UTF-8, so Tovrane "
               "cannot keep its list there. Move Tovrane into a folder whose name is, and start "
               "it again.")
                .arg(path) };
    }
    return { path, QString() };
#elif defined(Q_OS_WIN)
    // Long paths do not fit into MAX_PATH.
    DWORD error = ERROR_INSUFFICIENT_BUFFER;
    for (DWORD room = MAX_PATH + 1; room <= 32768 * 2; room *= 2) {
        std::vector<wchar_t> program(room);
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), room);
        if (length == 0) {
            error = GetLastError();
            break;
        }
        if (length < room) {
            const QString path
                = QDir::fromNativeSeparators(QString::fromWCharArray(program.data(), int(length)));
            return { QFileInfo(path).absolutePath(), QString() };
        }
    }
    return { QString(),
        tr("Tovrane cannot tell which folder it is in (%1), and so where to keep its list.")
            .arg(qt_error_string(int(error))) };
#else
    return { QString(),
        tr("Tovrane cannot tell which folder it is in on this system, and so where to keep its "
           "list.") };
#endif
}

} // namespace ProgramFolder
