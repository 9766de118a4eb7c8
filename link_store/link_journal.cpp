/*
 * Turns each change to the list into a checksummed record and appends it to a file opened at the
 * first change. The calling thread writes; a thread started by open() syncs what has been written
 * and, for a new journal, first adds a record naming the link file's content. The two share the
 * count of bytes written, the stop flag and the first problem under one mutex, while a second
 * keeps their writes apart. A problem, once set, makes append() refuse every later change, and so
 * does stopping.
 */
#include "link_store/link_journal.h"

#include "link_store/file_checksum.h"
#include "link_store/file_system.h"
#include "link_store/journal_format.h"
#include "link_store/record_checksum.h"
#include "link_store/system_error.h"

#include <QFileInfo>

using namespace JournalFormat;

namespace {

// A record begun with room for its length, its body to follow; made in one
// buffer, so that a long text is copied once.
QByteArray recordBegun(Record kind, qsizetype bodyBytes = 0)
{
    QByteArray record;
    record.reserve(NumberBytes + 1 + bodyBytes + NumberBytes);
    appendNumber(record, 0);
    record.append(char(kind));
    return record;
}

// Fills in the length left as 0, which counts the kind byte and the body but not itself: 1 +
// NumberBytes for a deletion. The checksum comes last because it covers the length too.
QByteArray recordOf(QByteArray &&record)
{
    qToLittleEndian(quint64(record.size() - NumberBytes), record.data());
    appendNumber(record, recordChecksum(record));
    return std::move(record);
}

constexpr qsizetype TextsBytes = NumberBytes;

// Only the name's length is stored; the url is whatever remains of the record's length.
void appendTexts(QByteArray &record, QByteArrayView name, QByteArrayView url)
{
    appendNumber(record, quint64(name.size()));
    record.append(name);
    record.append(url);
}

} // namespace

QString LinkJournal::pathFor(const QString &replacedPath)
{
    return replacedPath + QStringLiteral(".journal");
}

// A first record that is not empty is what tells open() to make the file rather than go on with
// one.
LinkJournal::LinkJournal(QString path, const LinkStore::Fingerprint &startedOn,
                         QString linkFilePath)
    : m_path(std::move(path))
    , m_linkFilePath(std::move(linkFilePath))
    , m_startedOn(startedOn)
{
    QByteArray record = recordBegun(Record::StartedOn, 3 * NumberBytes);
    appendNumber(record, quint64(startedOn.kind));
    appendNumber(record, quint64(startedOn.size));
    appendNumber(record, quint64(startedOn.modified.toMSecsSinceEpoch()));
    m_firstRecord = Opening + recordOf(std::move(record));
}

// Marked as there from the start, so that remove() deletes the file even if no change was ever
// appended.
LinkJournal::LinkJournal(QString path, qint64 wholeBytes)
    : m_path(std::move(path))
    , m_wholeBytes(wholeBytes)
    , m_there(true)
{
}

LinkJournal::~LinkJournal()
{
    stopSyncing();
}

bool LinkJournal::added(QByteArrayView name, QByteArrayView url)
{
    QByteArray record = recordBegun(Record::Added, TextsBytes + name.size() + url.size());
    appendTexts(record, name, url);
    return append(std::move(record));
}

bool LinkJournal::changed(qsizetype position, QByteArrayView name, QByteArrayView url)
{
    QByteArray record
        = recordBegun(Record::Changed, NumberBytes + TextsBytes + name.size() + url.size());
    appendNumber(record, quint64(position));
    appendTexts(record, name, url);
    return append(std::move(record));
}

bool LinkJournal::deleted(qsizetype position)
{
    QByteArray record = recordBegun(Record::Deleted, NumberBytes);
    appendNumber(record, quint64(position));
    return append(std::move(record));
}

QString LinkJournal::problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

bool LinkJournal::open()
{
    if (m_file.isOpen())
        return true;
    m_file.setFileName(m_path);
    SystemError::clear();
    const bool made = !m_firstRecord.isEmpty();
    // Unbuffered: each change reaches the system before the command ends.
    const QIODevice::OpenMode mode = made
        ? QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered
        : QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (!m_file.open(mode)) {
        const int error = SystemError::last();
        failed(error != 0 ? SystemError::text(error) : m_file.errorString());
        return false;
    }
    // Set before the first write, so that remove() also deletes a file whose first record failed.
    m_there = true;
    // A record a crash cut short would hide every later one.
    if (!made && (!m_file.resize(m_wholeBytes) || !m_file.seek(m_wholeBytes))) {
        failed(m_file.errorString());
        return false;
    }
    // Written before the thread starts, so that the content's record can only come after it.
    if (made) {
        if (!write(m_firstRecord))
            return false;
        m_firstRecord.clear();
    }
    m_thread = std::thread([this, handle = m_file.handle(), made] {
        syncWhileAsked(handle, made);
    });
    return true;
}

bool LinkJournal::append(QByteArray &&record)
{
    {
        // Held for the check alone: open() and write() lock this mutex themselves, and it is not
        // recursive.
        std::lock_guard lock(m_mutex);
        if (m_stopping || !m_problem.isEmpty())
            return false;
    }
    if (!open())
        return false;
    if (!write(recordOf(std::move(record))))
        return false;
    m_wake.notify_one();
    return true;
}

bool LinkJournal::write(const QByteArray &record)
{
    std::lock_guard writing(m_writing);
    if (m_file.write(record) != record.size()) {
        failed(m_file.errorString());
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_written += record.size();
    return true;
}

// The hash the fingerprint holds is keyed afresh in every run; read again
// here, the bytes are named for a later run only when this run's hash shows
// they are still the ones loaded.
void LinkJournal::nameTheContent()
{
    if (m_startedOn.kind != FileSystem::Kind::Regular || !m_startedOn.hashed
        || m_linkFilePath.isEmpty())
        return;
    const FileChecksums sums = checksumsOf(m_linkFilePath);
    if (!sums.read || sums.size != m_startedOn.size || sums.thisRun != m_startedOn.hash)
        return;
    QByteArray record = recordBegun(Record::Content, NumberBytes);
    appendNumber(record, sums.lasting);
    if (problem().isEmpty())
        write(recordOf(std::move(record)));
}

// Keeps the first reason. An empty one gets a text of its own, since an empty m_problem means that
// all is well.
void LinkJournal::failed(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    if (m_problem.isEmpty())
        m_problem = reason.isEmpty() ? QStringLiteral("The file could not be written.") : reason;
}

// Each sync takes everything written before it started; what comes while it
// runs waits for the next.
void LinkJournal::syncWhileAsked(int handle, bool made)
{
    // Before anything else, so that a journal closed at once names it too.
    if (made)
        nameTheContent();
    bool syncFolder = made;
    qint64 synced = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_written > synced; });
        if (m_stopping)
            return;
        // With 300 bytes written at this point and 120 more during the sync, synced becomes 300
        // and the next wait returns at once for the rest.
        const qint64 target = m_written;
        lock.unlock();
        const bool done = FileSystem::syncToDisk(handle);
        // Taken before the folder is synced, which could replace the system's last error.
        const int error = done ? 0 : SystemError::last();
        if (syncFolder) {
            FileSystem::syncFolderOf(m_path);
            syncFolder = false;
        }
        lock.lock();
        if (!done) {
            if (m_problem.isEmpty())
                m_problem = SystemError::text(error);
            return;
        }
        synced = target;
    }
}

// May run twice, from remove() and then the destructor; the second finds no thread to join. The
// flag is set under the mutex so that the thread cannot miss it between its check and its sleep,
// and the join comes after unlocking, as the thread needs the mutex to finish.
void LinkJournal::stopSyncing()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void LinkJournal::remove()
{
    // The thread must end before the file closes, as it syncs through the file's handle. The stop
    // flag stays set, so no later change makes the file again.
    stopSyncing();
    m_file.close();
    if (m_there && QFile::remove(m_path))
        FileSystem::syncFolderOf(m_path);
    m_there = false;
}
