#include "session/process_lock_file.h"

#include <QDir>

#include <qt_windows.h>

ProcessLockFile::Outcome ProcessLockFile::tryLock()
{
    if (m_handle != -1)
        return Outcome::Taken;
    // Shared with no one, and gone once the last handle to it closes, which
    // the system does for a process however it ends.
    const HANDLE file
        = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_path).utf16()),
            GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Outcome::Held : Outcome::Unavailable;
    m_handle = reinterpret_cast<qintptr>(file);
    return Outcome::Taken;
}

void ProcessLockFile::unlock()
{
    if (m_handle == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}
