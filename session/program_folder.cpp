#include "session/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

// Not QCoreApplication::applicationDirPath(), which needs Qt started: the
// folder's lock is taken and its list read while Qt starts.
ProgramFolder ProgramFolder::find()
{
#ifdef Q_OS_WIN
    // Room for the longest path there is, which MAX_PATH is not.
    constexpr DWORD Room = 32768;
    QString program(int(Room), Qt::Uninitialized);
    const DWORD length
        = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t *>(program.data()), Room);
    if (length > 0 && length < Room) {
        program.truncate(int(length));
        return { QFileInfo(QDir::fromNativeSeparators(program)).absolutePath(), QString() };
    }
    const int error = length == 0 ? int(GetLastError()) : ERROR_INSUFFICIENT_BUFFER;
#else
    // The link's target as bytes: a file name need not be text in any
    // encoding. Not by std::filesystem, whose code took 128 KiB of every
    // start; the system gives a link of its own in at most PATH_MAX bytes.
    QByteArray program(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = readlink("/proc/self/exe", program.data(), size_t(program.size()));
    const int error = length < 0 ? errno : 0;
    program.truncate(qMax<qsizetype>(length, 0));
    if (program.startsWith('/')) {
        const QByteArray folder = program.left(qMax<qsizetype>(program.lastIndexOf('/'), 1));
        const QString path = QFile::decodeName(folder);
        // Qt opens files by names it encodes from text, and this name would
        // come out as another one.
        if (QFile::encodeName(path) == folder)
            return { path, QString() };
        return { QString(),
            QCoreApplication::translate("ProgramFolder",
                "The name of the folder Tovrane is in, %1, is not valid UTF-8, so Tovrane cannot "
                "keep its list there. Move Tovrane into a folder whose name is, and start it "
                "again.")
                .arg(path) };
    }
#endif
    return { QString(),
        QCoreApplication::translate("ProgramFolder",
            "Tovrane cannot tell which folder it is in (%1), and so where to keep its list.")
            .arg(qt_error_string(error)) };
}
