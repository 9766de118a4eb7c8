#include "link_store/link_store.h"

#include "link_store/link_column.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// QSaveFile loses the system's reason when it cannot create or rename its
// temporary file, and reports only "Unknown error"; errno still holds it.
QString failureReason(const QSaveFile &file, int systemError)
{
    return systemError != 0 ? qt_error_string(systemError) : file.errorString();
}

#ifdef Q_OS_UNIX
// errno is left as fsync set it; a file system that cannot sync (EINVAL)
// has nothing to make durable and is no failure.
bool syncToDisk(int descriptor)
{
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EINVAL;
}
#endif

// QSaveFile::commit() syncs the new file but does not look at the outcome.
bool syncNewFile(QSaveFile &file)
{
#ifdef Q_OS_UNIX
    return syncToDisk(file.handle());
#else
    Q_UNUSED(file)
    return true;
#endif
}

// The rename that put the new file in place is on disk only once the folder
// that holds it is. A folder that cannot be opened cannot be synced either,
// and then the rename is left to the file system.
bool syncFolderOf(const QString &filePath)
{
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    const bool synced = syncToDisk(descriptor);
    const int syncError = errno;
    ::close(descriptor);
    errno = syncError;
    return synced;
#else
    Q_UNUSED(filePath)
    return true;
#endif
}

} // namespace

const QString LinkStore::FileName = QStringLiteral("Tovrane.txt");

QString LinkStore::defaultFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(FileName);
}

LinkStore::LinkStore(QString filePath, QStringConverter::Encoding encoding)
    : m_filePath(std::move(filePath))
    , m_encoding(encoding)
{
}

LinkStore::LoadOutcome LinkStore::load(LinkColumn &names, LinkColumn &urls) const
{
    LoadOutcome outcome;
    QFile file(m_filePath);
    outcome.fileExists = file.exists();
    if (!outcome.fileExists)
        return outcome;
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.status = LinkFileFormat::ReadStatus::Unreadable;
        return outcome;
    }
    LinkFileFormat::ReadResult read = LinkFileFormat::read(file, m_encoding);
    outcome.status = read.status;
    names.appendTexts(std::move(read.names));
    urls.appendTexts(std::move(read.urls));
    return outcome;
}

QString LinkStore::freeBackupPath() const
{
    QString candidate = m_filePath + QStringLiteral(".bak");
    for (int number = 1; QFileInfo::exists(candidate); ++number)
        candidate = m_filePath + QStringLiteral(".%1.bak").arg(number);
    return candidate;
}

LinkStore::SaveOutcome LinkStore::save(const LinkColumn &names, const LinkColumn &urls,
                                       Original original) const
{
    using LinkFileFormat::WriteStatus;
    SaveOutcome outcome;
    // Texts the 8-bit code page cannot hold would turn into question marks;
    // the whole file goes out as UTF-8 with a byte-order mark instead. Where
    // the code page is UTF-8, the mark goes with any text beyond ASCII, so
    // that a copy on Windows does not read it in its own code page.
    const bool byteOrderMark = LinkFileFormat::isUtf8(m_encoding)
        && !(names.texts().isAscii() && urls.texts().isAscii());
    const LinkFileFormat::WriteOptions attempts[] = {
        {m_encoding, byteOrderMark, true},
        {QStringConverter::Utf8, true, false},
    };
    for (const LinkFileFormat::WriteOptions &options : attempts) {
        QSaveFile file(m_filePath);
        errno = 0;
        // Unbuffered, so that every failed write shows in the write itself:
        // commit() would put a file in place whose buffered end it could not
        // write.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        errno = 0;
        const WriteStatus status = LinkFileFormat::write(file, names, urls, options);
        if (status == WriteStatus::NotRepresentable) {
            file.cancelWriting();
            continue;
        }
        if (status == WriteStatus::DeviceFailed) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        errno = 0;
        if (!syncNewFile(file)) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        if (original == Original::KeepAsBackup && QFileInfo::exists(m_filePath)) {
            // Moved aside only once the new contents are complete, and moved
            // back should they fail to take its place.
            const QString backup = freeBackupPath();
            QFile old(m_filePath);
            if (!old.rename(backup)) {
                outcome.errorString = old.errorString();
                return outcome;
            }
            errno = 0;
            if (!file.commit()) {
                outcome.errorString = failureReason(file, errno);
                QFile::rename(backup, m_filePath);
                return outcome;
            }
            outcome.backupPath = backup;
        } else if (!file.commit()) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        errno = 0;
        if (!syncFolderOf(m_filePath)) {
            outcome.errorString = qt_error_string(errno);
            return outcome;
        }
        outcome.saved = true;
        return outcome;
    }
    return outcome;
}
