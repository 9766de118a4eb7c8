#include "journal/link_journal.h"

#include "journal/journal_reading.h"
#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "link_store/system_error.h"

#include <initializer_list>

using namespace JournalFormat;

namespace {

// Built in one buffer, so that a long text is copied once.
QByteArray record(Record kind, std::initializer_list<quint64> numbers, QByteArrayView name = {},
    QByteArrayView url = {})
{
    QByteArray out;
    out.reserve(
        FrameBytes + 1 + qsizetype(numbers.size()) * NumberBytes + name.size() + url.size());
    appendNumber(out, 0);
    out.append(char(kind));
    for (const quint64 number : numbers)
        appendNumber(out, number);
    out.append(name);
    out.append(url);
    qToLittleEndian(quint64(out.size() - NumberBytes), out.data());
    appendNumber(out, ContentHash::of(out));
    return out;
}

QByteArray stateRecord(Record kind, const LinkStore::Fingerprint &file)
{
    const FileState state = stateOf(file);
    return record(kind, { state[0], state[1], state[2] });
}

} // namespace

QString LinkJournal::pathFor(const QString &replacedPath)
{
    return replacedPath + QStringLiteral(".journal");
}

LinkJournal::LinkJournal(QString path, const LinkStore::Fingerprint &startedOn)
    : m_path(std::move(path))
    , m_opening(Opening + stateRecord(Record::File, startedOn))
{
}

LinkJournal::LinkJournal(QString path)
    : m_path(std::move(path))
{
}

QByteArray LinkJournal::addedRecord(QByteArrayView name, QByteArrayView url)
{
    return record(Record::Added, { quint64(name.size()) }, name, url);
}

QByteArray LinkJournal::changedRecord(qsizetype position, QByteArrayView name, QByteArrayView url)
{
    return record(Record::Changed, { quint64(position), quint64(name.size()) }, name, url);
}

QByteArray LinkJournal::deletedRecord(qsizetype position)
{
    return record(Record::Deleted, { quint64(position) });
}

bool LinkJournal::madeAgain(const QList<JournalChange> &changes)
{
    QByteArray records;
    for (const JournalChange &change : changes) {
        switch (change.kind) {
        case JournalChange::Kind::Added:
            records += addedRecord(change.name.toUtf8(), change.url.toUtf8());
            break;
        case JournalChange::Kind::Changed:
            records += changedRecord(change.position, change.name.toUtf8(), change.url.toUtf8());
            break;
        case JournalChange::Kind::Deleted:
            records += deletedRecord(change.position);
            break;
        }
    }
    return records.isEmpty() || append(records);
}

bool LinkJournal::saving(const LinkStore::Fingerprint &newFile)
{
    return append(stateRecord(Record::Saving, newFile));
}

bool LinkJournal::fail(int systemError)
{
    if (m_problem.isEmpty()) {
        m_problem = systemError != 0 ? qt_error_string(systemError) : m_file.errorString();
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
