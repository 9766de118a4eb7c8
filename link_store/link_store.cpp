#include "link_store/link_store.h"

#include "link_store/hashing_device.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QRandomGenerator>

#include <qt_windows.h>
#else
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString NewFileMark = QStringLiteral(".saving-");
// Letters or digits after the mark, as many as a new file is given.
constexpr int NewFileLetters = 8;

#ifdef Q_OS_WIN
// QSaveFile on Windows names its new file as the old one and six letters, as
// a user's own file may be named, so that what a kill leaves cannot be told
// from it; and it gives up at once on a file that another program holds open
// without leave to delete it, as indexers, backup tools and virus scanners do
// for a moment.
class ReplacingFile : public QFile {
public:
    explicit ReplacingFile(const QString &target)
        : m_target(QDir::toNativeSeparators(target))
    {
    }
    // Not put in place, the new file goes.
    ~ReplacingFile() override
    {
        if (!fileName().isEmpty())
            remove();
    }

    bool open(OpenMode mode) override
    {
        // As QSaveFile does, and in its words, a file that may not be written
        // is not replaced; its path as the rest of the message has it.
        if (const QFileInfo target(m_target); target.exists() && !target.isWritable()) {
            setErrorString(QStringLiteral("Existing file %1 is not writable").arg(m_target));
            return false;
        }
        do {
            // Eight lower-case letters or digits: a number in base 36.
            const quint64 number = QRandomGenerator::global()->bounded(quint64(2821109907456));
            setFileName(m_target + NewFileMark
                + QString::number(number, 36).rightJustified(NewFileLetters, u'0'));
            if (QFile::open(mode | NewOnly))
                return true;
        } while (exists());
        // Not made here: nothing to remove.
        setFileName(QString());
        return false;
    }

    bool commit()
    {
        close();
        QDeadlineTimer patience(LinkStore::ReadPatienceMs);
        for (int waitMs = 20;; waitMs = qMin(2 * waitMs, 500)) {
            // Written through, the new name is on disk when the call returns.
            if (MoveFileExW(qUtf16Printable(fileName()), qUtf16Printable(m_target),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                setFileName(QString());
                return true;
            }
            const DWORD reason = GetLastError();
            const bool held = reason == ERROR_ACCESS_DENIED || reason == ERROR_SHARING_VIOLATION
                || reason == ERROR_LOCK_VIOLATION;
            if (!held || patience.hasExpired()) {
                setErrorString(held ? QStringLiteral("The file could not be replaced for %1 "
                                                     "seconds, as another program may be "
                                                     "holding it open: %2")
                                          .arg(LinkStore::ReadPatienceMs / 1000)
                                          .arg(qt_error_string(int(reason)))
                                    : qt_error_string(int(reason)));
                return false;
            }
            QThread::msleep(ulong(qMin<qint64>(waitMs, qMax<qint64>(patience.remainingTime(), 1))));
        }
    }

protected:
    // Qt hands on a write that a full disk cut short without the system's
    // reason, which writing the rest then gives.
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 written = 0;
        while (written < size) {
            const qint64 got = QFile::writeData(data + written, size - written);
            if (got <= 0)
                return written > 0 ? written : got;
            written += got;
        }
        return written;
    }

private:
    QString m_target;
};
#else
// A rename over a file is never refused for the programs reading it.
using ReplacingFile = QSaveFile;
#endif

// QSaveFile loses the system's reason when it cannot create or rename its
// temporary file, and reports only "Unknown error"; the system still holds it.
// On Windows, where Qt's own text is the system's wherever it has one and a
// call that succeeded may leave a last error behind, the system's reason only
// stands in for "Unknown error".
QString failureReason(const QFileDevice &file)
{
    const int systemError = SystemError::last();
#ifdef Q_OS_WIN
    if (systemError == 0 || file.errorString() != QFile().errorString())
        return file.errorString();
    return qt_error_string(systemError);
#else
    return systemError != 0 ? qt_error_string(systemError) : file.errorString();
#endif
}

// Reads what is left through hashing; with the hash of all that passed when
// the device does not fail.
void hashToEnd(HashingDevice &hashing, LinkStore::Fingerprint &fingerprint)
{
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    qint64 got;
    do
        got = hashing.read(bytes.data(), bytes.size());
    while (got > 0);
    if (got < 0)
        return;
    fingerprint.size = hashing.bytesPassed();
    fingerprint.hashed = true;
    fingerprint.hash = hashing.hash();
}

// Opens the file as FileSystem::openForReading() does. The size is of the
// file it opened, whatever its path names by now, or else of the file at
// path; no hash.
LinkStore::Fingerprint openForReading(const QString &path, QFile &file)
{
    LinkStore::Fingerprint fingerprint;
    fingerprint.kind = FileSystem::openForReading(path, file);
    if (file.isOpen())
        fingerprint.size = file.size();
    else if (const QFileInfo info(path); info.isFile())
        fingerprint.size = info.size();
    return fingerprint;
}

// Keeps the file at path as backup too. A second name or a copy leaves it
// under its own name until the new file takes that; only where neither can
// be made is it moved.
bool keepAside(const QString &path, const QString &backup, bool *moved, QString *reason)
{
#ifdef Q_OS_WIN
    const bool named = CreateHardLinkW(qUtf16Printable(backup), qUtf16Printable(path), nullptr);
#else
    const bool named
        = ::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) == 0;
#endif
    if (named)
        return true;
    if (QFile::copy(path, backup)) {
        QFile copy(backup);
        SystemError::clear();
        if (copy.open(QIODevice::ReadWrite) && FileSystem::syncToDisk(copy.handle()))
            return true;
        *reason = failureReason(copy);
        QFile::remove(backup);
    }
    QFile old(path);
    *moved = old.rename(backup);
    if (!*moved)
        *reason = old.errorString();
    return *moved;
}

} // namespace

QString LinkStore::replacedPath() const
{
    const QFileInfo link(m_filePath);
    if (!link.isSymLink())
        return m_filePath;
    const QString target = link.canonicalFilePath();
    // A link to nothing yet: the save makes what it leads to.
    return target.isEmpty() ? link.symLinkTarget() : target;
}

LinkStore::Loaded LinkStore::load() const
{
    QFile file;
    const Fingerprint opened = openForReading(m_filePath, file);
    if (!file.isOpen()) {
        // No file is an empty list, whole.
        Loaded loaded;
        loaded.fingerprint = opened;
        if (opened.kind != FileSystem::Kind::Missing)
            loaded.status = LinkFileFormat::ReadStatus::Unreadable;
        return loaded;
    }
    // Fingerprinted as it is read, so that the fingerprint is of the very
    // bytes the lists come from.
    HashingDevice hashing(file);
    hashing.open(QIODevice::ReadOnly);
    Loaded loaded { LinkFileFormat::read(hashing, m_encoding), opened };
    hashToEnd(hashing, loaded.fingerprint);
    return loaded;
}

bool LinkStore::isAsLoaded(const Fingerprint &loaded) const
{
    // Read whole every time: a file system may keep a changed file's times,
    // and a program may set them back. The same bytes written again, as a
    // copy or a sync may, are no change. A file that could not be read,
    // then or now, is not for that a changed one: its kind and size tell.
    QFile file;
    // Another program may hold the file for a moment without leave to read
    // it, as a virus scanner may.
    QDeadlineTimer patience(ReadPatienceMs);
    Fingerprint now = openForReading(m_filePath, file);
    while (!file.isOpen() && now.kind == FileSystem::Kind::Regular && !patience.hasExpired()) {
        QThread::msleep(50);
        now = openForReading(m_filePath, file);
    }
    if (now.kind != loaded.kind || now.size != loaded.size)
        return false;
    if (!file.isOpen() || !loaded.hashed)
        return true;
    HashingDevice hashing(file);
    hashing.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    hashToEnd(hashing, now);
    return !now.hashed || now.hash == loaded.hash;
}

QStringList LinkStore::leftoverNewFiles() const
{
    const QFileInfo replaced(replacedPath());
    const QString ours = replaced.fileName() + NewFileMark;
    // Told by hand, not by a pattern: a pattern at every start loads and
    // runs the pattern library, whose pages cost a start 360 KiB.
    const auto isMarkLetter
        = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    const QDir folder = replaced.absoluteDir();
    QStringList leftovers;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() == ours.size() + NewFileLetters && name.startsWith(ours)
            && std::all_of(name.cbegin() + ours.size(), name.cend(), isMarkLetter))
            leftovers.append(folder.filePath(name));
    }
    return leftovers;
}

LinkStore::SaveOutcome LinkStore::save(
    const TextList &names, const TextList &urls, const OriginalChoice &original) const
{
    using LinkFileFormat::WriteStatus;
    SaveOutcome outcome;
    const QString replaced = replacedPath();
    const FileSystem::Kind kind = FileSystem::kindAt(replaced);
    if (kind == FileSystem::Kind::Other) {
        outcome.errorString = QStringLiteral(
            "It is not a regular file, and Tovrane replaces nothing else with the list.");
        return outcome;
    }
    // Texts the 8-bit code page cannot hold would turn into question marks;
    // the whole file goes out as UTF-8 with a byte-order mark instead. Where
    // the code page is UTF-8, the mark goes with any text beyond ASCII, so
    // that a copy on Windows does not read it in its own code page.
    const bool byteOrderMark
        = LinkFileFormat::isUtf8(m_encoding) && !(names.isAscii() && urls.isAscii());
    const LinkFileFormat::WriteOptions attempts[] = {
        { m_encoding, byteOrderMark },
        { QStringConverter::Utf8, true },
    };
    const auto failed = [&outcome](const QFileDevice &file) {
        outcome.errorString = failureReason(file);
        return outcome;
    };
    for (const LinkFileFormat::WriteOptions &options : attempts) {
        ReplacingFile file(replaced);
        SystemError::clear();
        // Unbuffered, so that every failed write shows in the write itself:
        // commit() would put a file in place whose buffered end it could not
        // write.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failed(file);
        // Fingerprinted as it is written, for telling the file this save
        // wrote from another program's at the next.
        HashingDevice hashing(file);
        hashing.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        SystemError::clear();
        const WriteStatus status = LinkFileFormat::write(hashing, names, urls, options);
        if (status == WriteStatus::DeviceFailed)
            return failed(file);
        if (status == WriteStatus::NotRepresentable)
            continue;
#ifndef Q_OS_WIN
        // The old file's owner and group, or failing that its group, where
        // the process may: root may give both, an owner only a group it
        // belongs to.
        struct stat owned;
        if (::stat(QFile::encodeName(replaced).constData(), &owned) == 0
            && ::fchown(file.handle(), owned.st_uid, owned.st_gid) != 0)
            ::fchown(file.handle(), uid_t(-1), owned.st_gid);
#endif
        SystemError::clear();
        if (!FileSystem::syncToDisk(file.handle()))
            return failed(file);
        const Fingerprint written { FileSystem::Kind::Regular, hashing.bytesPassed(), true,
            hashing.hash() };
        // Kept only once the new contents are complete.
        const bool keep
            = original(written) == Original::KeepAsBackup && kind == FileSystem::Kind::Regular;
        const QString backup = keep ? FileSystem::freeBackupPath(replaced) : QString();
        bool moved = false;
        if (keep && !keepAside(replaced, backup, &moved, &outcome.errorString))
            return outcome;
        SystemError::clear();
        if (!file.commit()) {
            outcome.errorString = failureReason(file);
            if (keep && !moved) {
                QFile::remove(backup);
            } else if (QFile old(backup); keep && !old.rename(replaced)) {
                outcome.errorString
                    += QStringLiteral(" The file as it was could not be put "
                                      "back, and is kept as %1: %2")
                           .arg(QDir::toNativeSeparators(backup), old.errorString());
            }
            return outcome;
        }
        outcome.backupPath = backup;
        outcome.newFile = written;
        SystemError::clear();
        if (!FileSystem::syncFolderOf(replaced)) {
            outcome.errorString = qt_error_string(SystemError::last());
            return outcome;
        }
        outcome.saved = true;
        return outcome;
    }
    return outcome;
}
