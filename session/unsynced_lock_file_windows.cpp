#include "session/unsynced_lock_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QThread>

#include <qt_windows.h>

#include <string>

namespace {

// QLockFile gives up removing its own lock after this long of others
// reading it.
constexpr int RemovalAttempts = 500;

// The name QLockFile gives the process that holds a lock, and compares with
// the name of the process its number belongs to when judging the lock: the
// program file's, without its extension.
QByteArray processName()
{
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    QString name = QString::fromWCharArray(program, static_cast<int>(length));
    name.remove(0, name.lastIndexOf(u'\\') + 1);
    const qsizetype extension = name.lastIndexOf(u'.');
    if (extension >= 0)
        name.truncate(extension);
    return name.toUtf8();
}

QByteArray contents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + processName() + '\n'
        + qEnvironmentVariable("COMPUTERNAME").toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n';
}

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Deleting needs the file to itself: it fails while anyone has it open.
bool removeLockFile(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    CloseHandle(file);
    return true;
}

} // namespace

UnsyncedLockFile::UnsyncedLockFile(const QString &path)
    : m_path(path)
{
}

UnsyncedLockFile::~UnsyncedLockFile()
{
    unlock();
}

bool UnsyncedLockFile::isLocked() const
{
    return m_handle != nullptr;
}

bool UnsyncedLockFile::tryLock()
{
    if (isLocked())
        return true;
    const std::wstring path = nativePath(m_path);
    // Others may read it while it is held, and no one may delete it.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const QByteArray bytes = contents();
    DWORD written = 0;
    if (!WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        || written != static_cast<DWORD>(bytes.size())) {
        CloseHandle(file);
        removeLockFile(path);
        return false;
    }
    m_handle = file;
    return true;
}

void UnsyncedLockFile::unlock()
{
    if (!isLocked())
        return;
    CloseHandle(m_handle);
    m_handle = nullptr;
    const std::wstring path = nativePath(m_path);
    // A later start reading the lock keeps it from going for a moment.
    for (int attempt = 1; !removeLockFile(path) && attempt < RemovalAttempts; ++attempt)
        QThread::msleep(1);
}
