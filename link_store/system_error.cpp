/*
 * Resets and reads the system's last error, which belongs to the calling thread alone.
 */
#include "link_store/system_error.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#endif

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
