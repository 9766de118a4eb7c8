#include "journal/link_journal.h"

#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "model/link_list.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>
#include <limits>

// The bytes are those docs/journal.md describes: an opening line, then
// records of a body's length, the body and the XXH3 hash of the two, every
// number 8 bytes and little-endian; a body is its kind, then its fields.
namespace {

using Kind = JournalChange::Kind;
using FileState = std::array<quint64, 3>;

const QByteArray Opening = QByteArrayLiteral("Tovrane journal 2\n");
// The records that name a file, beside the changes.
constexpr char FileRecord = 'F';
constexpr char SavingRecord = 'S';
constexpr qsizetype NumberBytes = 8;
// Length and hash.
constexpr qsizetype FrameBytes = 2 * NumberBytes;

// Kind (0 for none, 1 for bytes read and hashed, 2 for a file that could
// not be read), size and hash.
FileState stateOf(const LinkStore::Fingerprint &file)
{
    if (file.kind == FileSystem::Kind::Missing)
        return { 0, 0, 0 };
    if (!file.hashed)
        return { 2, 0, 0 };
    return { 1, quint64(file.size), file.hash };
}

void appendNumber(QByteArray &bytes, quint64 number)
{
    char word[NumberBytes];
    qToLittleEndian(number, word);
    bytes.append(word, NumberBytes);
}

quint64 numberAt(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.data() + at);
}

// Built in one buffer, so that a long text is copied once.
QByteArray record(char kind, std::initializer_list<quint64> numbers, QByteArrayView name = {},
    QByteArrayView url = {})
{
    QByteArray out;
    out.reserve(
        FrameBytes + 1 + qsizetype(numbers.size()) * NumberBytes + name.size() + url.size());
    appendNumber(out, 0);
    out.append(kind);
    for (const quint64 number : numbers)
        appendNumber(out, number);
    out.append(name);
    out.append(url);
    qToLittleEndian(quint64(out.size() - NumberBytes), out.data());
    appendNumber(out, ContentHash::of(out));
    return out;
}

QByteArray stateRecord(char kind, const LinkStore::Fingerprint &file)
{
    const FileState state = stateOf(file);
    return record(kind, { state[0], state[1], state[2] });
}

// The body of the whole record at `at`, which moves past it; empty, and `at`
// unmoved, when no whole record starts there.
QByteArrayView recordAt(QByteArrayView bytes, qsizetype &at)
{
    const qsizetype left = bytes.size() - at;
    if (left < FrameBytes)
        return {};
    const quint64 length = numberAt(bytes, at);
    // Every body holds at least its kind.
    if (length == 0 || length > quint64(left - FrameBytes))
        return {};
    const qsizetype hashed = NumberBytes + qsizetype(length);
    if (ContentHash::of(bytes.sliced(at, hashed)) != numberAt(bytes, at + hashed))
        return {};
    const QByteArrayView body = bytes.sliced(at + NumberBytes, qsizetype(length));
    at += hashed + NumberBytes;
    return body;
}

bool readState(QByteArrayView body, FileState &state)
{
    if (body.size() != 1 + 3 * NumberBytes)
        return false;
    for (int number = 0; number < 3; ++number)
        state[number] = numberAt(body, 1 + number * NumberBytes);
    return true;
}

// A leading U+FEFF is a character of the text, not a mark to drop.
QString textOf(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// A change's body: its kind, the position of a change or a deletion, and
// for an addition or a change the name's length, the name and the URL.
bool readChange(QByteArrayView body, JournalChange &change)
{
    change.kind = Kind(body.front());
    if (change.kind != Kind::Added && change.kind != Kind::Changed && change.kind != Kind::Deleted)
        return false;
    qsizetype at = 1;
    if (change.kind != Kind::Added) {
        if (body.size() < at + NumberBytes
            || numberAt(body, at) > quint64(std::numeric_limits<qsizetype>::max()))
            return false;
        change.position = qsizetype(numberAt(body, at));
        at += NumberBytes;
    }
    if (change.kind == Kind::Deleted)
        return body.size() == at;
    if (body.size() < at + NumberBytes)
        return false;
    const quint64 nameLength = numberAt(body, at);
    at += NumberBytes;
    if (nameLength > quint64(body.size() - at))
        return false;
    change.name = textOf(body.sliced(at, qsizetype(nameLength)));
    change.url = textOf(body.sliced(at + qsizetype(nameLength)));
    return true;
}

} // namespace

QString LinkJournal::pathFor(const QString &replacedPath)
{
    return replacedPath + QStringLiteral(".journal");
}

LinkJournal::LinkJournal(QString path, const LinkStore::Fingerprint &startedOn)
    : m_path(std::move(path))
    , m_opening(Opening + stateRecord(FileRecord, startedOn))
{
}

LinkJournal::LinkJournal(QString path)
    : m_path(std::move(path))
{
}

QByteArray LinkJournal::addedRecord(QByteArrayView name, QByteArrayView url)
{
    return record(char(Kind::Added), { quint64(name.size()) }, name, url);
}

QByteArray LinkJournal::changedRecord(qsizetype position, QByteArrayView name, QByteArrayView url)
{
    return record(char(Kind::Changed), { quint64(position), quint64(name.size()) }, name, url);
}

QByteArray LinkJournal::deletedRecord(qsizetype position)
{
    return record(char(Kind::Deleted), { quint64(position) });
}

bool LinkJournal::madeAgain(const QList<JournalChange> &changes)
{
    QByteArray records;
    for (const JournalChange &change : changes) {
        const QByteArray name = change.name.toUtf8();
        const QByteArray url = change.url.toUtf8();
        if (change.kind == Kind::Added)
            records += addedRecord(name, url);
        else if (change.kind == Kind::Changed)
            records += changedRecord(change.position, name, url);
        else
            records += deletedRecord(change.position);
    }
    return records.isEmpty() || append(records);
}

bool LinkJournal::saving(const LinkStore::Fingerprint &newFile)
{
    return append(stateRecord(SavingRecord, newFile));
}

bool LinkJournal::fail(int systemError)
{
    if (m_problem.isEmpty())
        m_problem = systemError != 0 ? qt_error_string(systemError) : m_file.errorString();
    return false;
}

bool LinkJournal::append(const QByteArray &records)
{
    if (m_removed || !m_problem.isEmpty())
        return false;
    // Made with its first change in one write, so that no start finds it
    // without one.
    const bool making = !m_opening.isEmpty();
    SystemError::clear();
    if (!m_file.isOpen()) {
        m_file.setFileName(m_path);
        // Unbuffered: each record reaches the system in the write itself. A
        // new journal never takes the place of a file already there.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered
                | (making ? QIODevice::NewOnly : QIODevice::Append)))
            return fail(SystemError::last());
    }
    const qint64 written = m_file.pos();
    const QByteArray bytes = making ? std::exchange(m_opening, QByteArray()) + records : records;
    // A write cut short by a full disk says why only when tried again.
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 count = m_file.write(bytes.constData() + at, bytes.size() - at);
        if (count <= 0) {
            const int error = SystemError::last();
            // A record cut short would read as damage at the next start.
            m_file.resize(written);
            return fail(error);
        }
        at += qsizetype(count);
    }
    if (!FileSystem::syncToDisk(m_file.handle()))
        return fail(SystemError::last());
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

JournalReading JournalReading::of(const QString &path)
{
    JournalReading reading;
    QFile file(path);
    if (!file.exists())
        return reading;
    reading.found = Found::Other;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError) {
        reading.errorString = file.errorString();
        return reading;
    }
    if (bytes.isEmpty()) {
        reading.found = Found::Empty;
        return reading;
    }
    qsizetype at = Opening.size();
    const QByteArrayView first = bytes.startsWith(Opening) ? recordAt(bytes, at) : QByteArrayView();
    FileState state;
    if (first.isEmpty() || first.front() != FileRecord || !readState(first, state))
        return reading;
    reading.found = Found::Journal;
    reading.m_known.append({ state, 0 });
    // Past the first record that cannot be read, each change is counted and
    // none is read.
    bool damaged = false;
    bool inStretch = false;
    while (at < bytes.size()) {
        const QByteArrayView body = recordAt(bytes, at);
        if (body.isEmpty()) {
            if (!inStretch)
                ++reading.unreadable;
            damaged = true;
            inStretch = true;
            ++at;
            continue;
        }
        inStretch = false;
        JournalChange change;
        if (!damaged && body.front() == SavingRecord && readState(body, state)) {
            reading.m_known.append({ state, reading.changes.size() });
        } else if (!damaged && readChange(body, change)) {
            reading.changes.append(std::move(change));
        } else {
            damaged = true;
            if (body.front() != SavingRecord && body.front() != FileRecord)
                ++reading.unreadable;
        }
    }
    return reading;
}

qsizetype JournalReading::firstChangeOn(const LinkStore::Fingerprint &loaded) const
{
    const FileState state = stateOf(loaded);
    const auto known = std::find_if(m_known.crbegin(), m_known.crend(),
        [&](const Known &known) { return known.file == state; });
    return known == m_known.crend() ? -1 : known->changesBefore;
}

bool replayChanges(const QList<JournalChange> &changes, LinkList &links)
{
    qsizetype count = links.size();
    for (const JournalChange &change : changes) {
        if (change.kind == Kind::Added)
            ++count;
        else if (change.position >= count)
            return false;
        else if (change.kind == Kind::Deleted)
            --count;
    }
    for (const JournalChange &change : changes) {
        if (change.kind == Kind::Added)
            links.append(change.name, change.url);
        else if (change.kind == Kind::Changed)
            links.replace(change.position, change.name, change.url);
        else
            links.remove(change.position);
    }
    return true;
}
