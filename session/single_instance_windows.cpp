#include "session/single_instance.h"

#include <QDir>

#include <qt_windows.h>

// The file open to no one else, and gone once the last handle to it closes,
// which the system does for a process however it ends.
SingleInstance::Lock SingleInstance::tryLock()
{
    const HANDLE file = CreateFileW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_lockFilePath).utf16()),
        GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Lock::Held : Lock::Unavailable;
    m_lockHandle = reinterpret_cast<qintptr>(file);
    return Lock::Taken;
}

void SingleInstance::unlock()
{
    CloseHandle(reinterpret_cast<HANDLE>(m_lockHandle));
}

QString SingleInstance::identity(const QString &canonicalFolder)
{
    return QDir::toNativeSeparators(canonicalFolder).toCaseFolded() + u'\n'
        + qEnvironmentVariable("USERNAME");
}

// A pipe is kept to its user by the system.
QString SingleInstance::placeFor(const QString &name)
{
    return name;
}
