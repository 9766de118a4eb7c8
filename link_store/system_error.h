#pragma once

// The reason the system gave for the last call of the program's that failed:
// errno on Unix, GetLastError() on Windows, where Qt's file code leaves errno
// alone.
namespace SystemError {

void clear();
// 0 when no call has failed since clear(); qt_error_string() gives the
// system's own words for it on both.
int last();

} // namespace SystemError
