#pragma once

#include <QString>

// The reason the system gave for the last call of the program's that failed:
// errno on Unix, GetLastError() on Windows, where Qt's file code leaves errno
// alone.
namespace SystemError {

void clear();
// 0 when no call has failed since clear().
int last();
// The system's own words for a reason, which Qt asks it for on both.
inline QString text(int reason)
{
    return qt_error_string(reason);
}

} // namespace SystemError
