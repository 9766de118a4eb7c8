#include "link_store/system_error.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#endif

namespace SystemError {

#ifdef Q_OS_WIN

void clear()
{
    SetLastError(ERROR_SUCCESS);
}

int last()
{
    return static_cast<int>(GetLastError());
}

QString text(int reason)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(reason), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length == 0)
        return QStringLiteral("Windows error %1").arg(reason);
    const QString words = QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed();
    LocalFree(buffer);
    return words;
}

#else

void clear()
{
    errno = 0;
}

int last()
{
    return errno;
}

QString text(int reason)
{
    return qt_error_string(reason);
}

#endif

} // namespace SystemError
