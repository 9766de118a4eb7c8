#include "journal/link_journal.h"

#include "journal/journal_reading.h"
#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "link_store/system_error.h"

using namespace JournalFormat;

namespace {

// Records are built into one buffer, so that a long text is copied once:
// begin() returns where the record starts, for end().
qsizetype begin(QByteArray &out, Record kind, qsizetype bodyBytes)
{
    const qsizetype start = out.size();
    out.reserve(start + FrameBytes + 1 + bodyBytes);
    appendNumber(out, 0);
    out.append(char(kind));
    return start;
}

void end(QByteArray &out, qsizetype start)
{
    qToLittleEndian(quint64(out.size() - start - NumberBytes), out.data() + start);
    appendNumber(out, ContentHash::of(QByteArrayView(out).sliced(start)));
}

void appendTexts(QByteArray &out, QByteArrayView name, QByteArrayView url)
{
    appendNumber(out, quint64(name.size()));
    out.append(name);
    out.append(url);
}

void appendState(QByteArray &out, const LinkStore::Fingerprint &file)
{
    for (const quint64 number : stateOf(file))
        appendNumber(out, number);
}

void appendAdded(QByteArray &out, QByteArrayView name, QByteArrayView url)
{
    const qsizetype start = begin(out, Record::Added, NumberBytes + name.size() + url.size());
    appendTexts(out, name, url);
    end(out, start);
}

void appendChanged(QByteArray &out, qsizetype position, QByteArrayView name, QByteArrayView url)
{
    const qsizetype start = begin(out, Record::Changed, 2 * NumberBytes + name.size() + url.size());
    appendNumber(out, quint64(position));
    appendTexts(out, name, url);
    end(out, start);
}

void appendDeleted(QByteArray &out, qsizetype position)
{
    const qsizetype start = begin(out, Record::Deleted, NumberBytes);
    appendNumber(out, quint64(position));
    end(out, start);
}

} // namespace

QString LinkJournal::pathFor(const QString &replacedPath)
{
    return replacedPath + QStringLiteral(".journal");
}

LinkJournal::LinkJournal(QString path, const LinkStore::Fingerprint &startedOn)
    : m_path(std::move(path))
    , m_opening(Opening)
{
    const qsizetype start = begin(m_opening, Record::File, 3 * NumberBytes);
    appendState(m_opening, startedOn);
    end(m_opening, start);
}

LinkJournal::LinkJournal(QString path)
    : m_path(std::move(path))
{
}

QByteArray LinkJournal::addedRecord(QByteArrayView name, QByteArrayView url)
{
    QByteArray record;
    appendAdded(record, name, url);
    return record;
}

QByteArray LinkJournal::changedRecord(qsizetype position, QByteArrayView name, QByteArrayView url)
{
    QByteArray record;
    appendChanged(record, position, name, url);
    return record;
}

QByteArray LinkJournal::deletedRecord(qsizetype position)
{
    QByteArray record;
    appendDeleted(record, position);
    return record;
}

bool LinkJournal::madeAgain(const QList<JournalChange> &changes)
{
    QByteArray records;
    for (const JournalChange &change : changes) {
        switch (change.kind) {
        case JournalChange::Kind::Added:
            appendAdded(records, change.name.toUtf8(), change.url.toUtf8());
            break;
        case JournalChange::Kind::Changed:
            appendChanged(records, change.position, change.name.toUtf8(), change.url.toUtf8());
            break;
        case JournalChange::Kind::Deleted:
            appendDeleted(records, change.position);
            break;
        }
    }
    return records.isEmpty() || append(records);
}

bool LinkJournal::saving(const LinkStore::Fingerprint &newFile)
{
    QByteArray record;
    const qsizetype start = begin(record, Record::Saving, 3 * NumberBytes);
    appendState(record, newFile);
    end(record, start);
    return append(record);
}

bool LinkJournal::fail(int systemError)
{
    if (m_problem.isEmpty()) {
        m_problem = systemError != 0 ? SystemError::text(systemError) : m_file.errorString();
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("The file could not be written.");
    }
    return false;
}

bool LinkJournal::open()
{
    if (m_file.isOpen())
        return true;
    m_file.setFileName(m_path);
    SystemError::clear();
    // Unbuffered: each record reaches the system in the write itself. A new
    // journal never takes the place of a file already there.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
        | (m_opening.isEmpty() ? QIODevice::Append : QIODevice::NewOnly);
    if (!m_file.open(mode))
        return fail(SystemError::last());
    m_written = m_file.size();
    return true;
}

bool LinkJournal::append(const QByteArray &records)
{
    if (m_removed || !m_problem.isEmpty() || !open())
        return false;
    // Made with its first change in one write, so that no start finds it
    // without one.
    const bool making = !m_opening.isEmpty();
    const QByteArray bytes = making ? std::exchange(m_opening, QByteArray()) + records : records;
    SystemError::clear();
    // A write cut short by a full disk says why only when tried again.
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 written = m_file.write(bytes.constData() + at, bytes.size() - at);
        if (written <= 0) {
            const int error = SystemError::last();
            // A record cut short would read as damage at the next start.
            m_file.resize(m_written);
            return fail(error);
        }
        at += qsizetype(written);
    }
    if (!FileSystem::syncToDisk(m_file.handle()))
        return fail(SystemError::last());
    m_written += bytes.size();
    // The journal's name is on disk before a change relies on it.
    SystemError::clear();
    return !making || FileSystem::syncFolderOf(m_path) || fail(SystemError::last());
}

void LinkJournal::remove()
{
    const bool there = m_file.isOpen() || m_opening.isEmpty();
    m_file.close();
    m_removed = true;
    if (there && QFile::remove(m_path))
        FileSystem::syncFolderOf(m_path);
}
