/*
 * Writes a new file under a fresh name beside the target and renames it over the target at
 * commit(). open() creates it through the Windows API and hands it to QFile as a C runtime
 * descriptor, while writeData() goes to the handle beneath. m_newFile names the new file from
 * open() until it is renamed or dropped, so cancelWriting() can run at any point, and the
 * destructor drops what was not committed.
 */
#include "link_store/replacing_file.h"

#include "link_store/link_store.h"
#include "link_store/system_error.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>

namespace {

// Points into the string's own data, so it holds only while that string lives unchanged.
const wchar_t *nativePath(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// What a file held open by another program gives.
bool isHeld(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
        || error == ERROR_LOCK_VIOLATION;
}

QString freshName(const QString &target)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + LinkStore::NewFileMark;
    // The array's size counts its closing null: 37 less one leaves indexes 0 to 35.
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
    return name;
}

} // namespace

ReplacingFile::ReplacingFile(const QString &target)
    : m_target(QDir::toNativeSeparators(target))
{
}

ReplacingFile::~ReplacingFile()
{
    cancelWriting();
}

bool ReplacingFile::open(OpenMode mode)
{
    // As QSaveFile does, and in its words, a file that may not be written is
    // not replaced; its path as the rest of the message has it.
    const QFileInfo target(m_target);
    if (target.exists() && !target.isWritable()) {
        setErrorString(QStringLiteral("Existing file %1 is not writable").arg(m_target));
        return false;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString name;
    // CREATE_NEW fails on a name already taken instead of opening that file, and only then is
    // another name drawn.
    while (handle == INVALID_HANDLE_VALUE) {
        name = freshName(m_target);
        // Others may read it, as a virus scanner does, but not take its name.
        handle = CreateFileW(nativePath(name), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD reason = GetLastError();
        if (handle == INVALID_HANDLE_VALUE && reason != ERROR_FILE_EXISTS) {
            setErrorString(SystemError::text(int(reason)));
            return false;
        }
    }
    // Once this succeeds the descriptor owns the handle, and closing the one closes both; until
    // then the handle is closed by itself.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(nativePath(name));
        setErrorString(qt_error_string(errno));
        return false;
    }
    m_newFile = name;
    if (QFile::open(descriptor, mode, AutoCloseHandle))
        return true;
    // The descriptor is still ours when QFile fails to open it. It is closed before the delete,
    // which Windows refuses while a handle that does not share deletion is open.
    _close(descriptor);
    cancelWriting();
    return false;
}

bool ReplacingFile::commit()
{
    if (m_newFile.isEmpty())
        return false;
    close();
    QDeadlineTimer patience(PatienceMs);
    // The waits run 20, 40, 80, 160, 320 and then 500 ms, the last one cut to what remains of the
    // patience, after which there is one more try.
    for (int waitMs = 20;; waitMs = qMin(2 * waitMs, 500)) {
        // Written through, the new name is on disk when the call returns.
        if (MoveFileExW(nativePath(m_newFile), nativePath(m_target),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            m_newFile.clear();
            return true;
        }
        const DWORD reason = GetLastError();
        if (!isHeld(reason) || patience.hasExpired()) {
            cancelWriting();
            QString text = SystemError::text(int(reason));
            if (isHeld(reason))
                text = QStringLiteral("The file could not be replaced for %1 seconds, as another "
                                      "program may be holding it open: %2")
                           .arg(PatienceMs / 1000)
                           .arg(text);
            setErrorString(text);
            // cancelWriting() makes system calls that may change the last error, so the reason is
            // put back for the caller.
            SetLastError(reason);
            return false;
        }
        QThread::msleep(ulong(qMin<qint64>(waitMs, qMax<qint64>(patience.remainingTime(), 1))));
    }
}

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(QFile::handle()));
    qint64 written = 0;
    while (written < size) {
        DWORD done = 0;
        // WriteFile counts in 32 bits, so 3 GiB go out in three calls.
        const DWORD chunk = DWORD(qMin<qint64>(size - written, 1 << 30));
        const bool wrote = WriteFile(handle, data + written, chunk, &done, nullptr);
        if (!wrote || done == 0) {
            // A file on disk takes what room there is: nothing taken is a full disk.
            const DWORD reason = wrote ? DWORD(ERROR_DISK_FULL) : GetLastError();
            setErrorString(SystemError::text(int(reason)));
            SetLastError(reason);
            // Bytes already written are reported as a short write; -1 means that none were.
            return written > 0 ? written : -1;
        }
        written += done;
    }
    return written;
}

void ReplacingFile::cancelWriting()
{
    close();
    if (!m_newFile.isEmpty())
        DeleteFileW(nativePath(m_newFile));
    m_newFile.clear();
}
