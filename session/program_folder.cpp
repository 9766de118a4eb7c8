#include "session/program_folder.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace ProgramFolder {

QString path()
{
#if defined(Q_OS_LINUX)
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
#elif defined(Q_OS_WIN)
    wchar_t program[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return QString();
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(program, int(length))))
        .absolutePath();
#else
    return QString();
#endif
}

} // namespace ProgramFolder
