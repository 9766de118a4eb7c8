#include "journal/link_journal.h"

#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "model/link_list.h"

#include <QStringDecoder>
#include <QtEndian>

#include <initializer_list>
#include <limits>

// The bytes are those docs/journal.md describes: an opening line, then
// records of a body's length, the body and the XXH3 hash of the two, every
// number 8 bytes and little-endian; a body is its kind, then its fields.
namespace {

using Kind = JournalChange::Kind;

const QByteArray Opening = QByteArrayLiteral("Tovrane journal 2\n");
// The records that name a file, beside the changes.
constexpr char FileRecord = 'F';
constexpr char SavingRecord = 'S';
constexpr qsizetype NumberBytes = 8;
// Length and hash.
constexpr qsizetype FrameBytes = 2 * NumberBytes;
// The fields of a record that names a file.
constexpr qsizetype StateBytes = 3 * NumberBytes;

QByteArray numberOf(quint64 number)
{
    QByteArray bytes(NumberBytes, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return bytes;
}

quint64 numberAt(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.data() + at);
}

// Built in one buffer, so that a long text is copied once.
QByteArray record(char kind, std::initializer_list<QByteArrayView> fields)
{
    qsizetype length = 1;
    for (const QByteArrayView field : fields)
        length += field.size();
    QByteArray out;
    out.reserve(FrameBytes + length);
    out += numberOf(quint64(length));
    out += kind;
    for (const QByteArrayView field : fields)
        out += field;
    out += numberOf(ContentHash::of(out));
    return out;
}

// The file's kind (0 for none, 1 for bytes read and hashed, 2 for a file
// that could not be read), size and hash.
QByteArray stateOf(const LinkStore::Fingerprint &file)
{
    if (file.kind == FileSystem::Kind::Missing)
        return numberOf(0) + numberOf(0) + numberOf(0);
    if (!file.hashed)
        return numberOf(2) + numberOf(0) + numberOf(0);
    return numberOf(1) + numberOf(quint64(file.size)) + numberOf(file.hash);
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

LinkJournal::LinkJournal(
    const QString &path, const std::optional<LinkStore::Fingerprint> &startedOn)
    : m_opening(startedOn ? Opening + record(FileRecord, { stateOf(*startedOn) }) : QByteArray())
    , m_file(path)
{
}

QByteArray LinkJournal::recordOf(const JournalChange &change)
{
    const char kind = char(change.kind);
    const QByteArray position = numberOf(quint64(change.position));
    if (change.kind == Kind::Deleted)
        return record(kind, { position });
    const QByteArray name = TextList::utf8Of(change.name);
    const QByteArray nameLength = numberOf(quint64(name.size()));
    const QByteArray url = TextList::utf8Of(change.url);
    if (change.kind == Kind::Added)
        return record(kind, { nameLength, name, url });
    return record(kind, { position, nameLength, name, url });
}

bool LinkJournal::madeAgain(const QList<JournalChange> &changes)
{
    QByteArray records;
    for (const JournalChange &change : changes)
        records += recordOf(change);
    return records.isEmpty() || append(records);
}

bool LinkJournal::saving(const LinkStore::Fingerprint &newFile)
{
    return append(record(SavingRecord, { stateOf(newFile) }));
}

bool LinkJournal::append(const QByteArray &records)
{
    if (m_removed || !m_problem.isEmpty())
        return false;
    const auto fail = [this](const QString &reason) {
        m_problem = reason;
        return false;
    };
    // Made with its first change in one write, so that no start finds it
    // without one.
    const bool making = !m_opening.isEmpty();
    // Unbuffered: each record reaches the system in the write itself. A new
    // journal never takes the place of a file already there.
    if (!m_file.isOpen()
        && !m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered
            | (making ? QIODevice::NewOnly : QIODevice::Append)))
        return fail(m_file.errorString());
    const qint64 written = m_file.pos();
    const QByteArray bytes = making ? std::exchange(m_opening, QByteArray()) + records : records;
    // A write cut short by a full disk says why only when tried again.
    for (qsizetype at = 0; at < bytes.size();) {
        const qint64 count = m_file.write(bytes.constData() + at, bytes.size() - at);
        if (count <= 0) {
            fail(m_file.errorString());
            // A record cut short would read as damage at the next start.
            m_file.resize(written);
            return false;
        }
        at += qsizetype(count);
    }
    if (!FileSystem::syncToDisk(m_file.handle()))
        return fail(qt_error_string());
    // The journal's name is on disk before a change relies on it.
    return !making || FileSystem::syncFolderOf(m_file.fileName()) || fail(qt_error_string());
}

void LinkJournal::remove()
{
    m_removed = true;
    // Until the file is made, one at its name is another's.
    if (m_opening.isEmpty() && m_file.remove())
        FileSystem::syncFolderOf(m_file.fileName());
}

JournalReading JournalReading::of(const QString &path, const LinkStore::Fingerprint &loaded)
{
    JournalReading reading;
    QFile file(path);
    if (!file.exists())
        return reading;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError)
        reading.errorString = file.errorString();
    else if (bytes.isEmpty())
        return reading;
    reading.found = Found::Other;
    qsizetype at = Opening.size();
    const QByteArrayView first = bytes.startsWith(Opening) ? recordAt(bytes, at) : QByteArrayView();
    if (first.size() != 1 + StateBytes || first.front() != FileRecord)
        return reading;
    reading.found = Found::Journal;
    const QByteArray loadedState = stateOf(loaded);
    reading.namesTheFile = first.sliced(1) == loadedState;
    // Past the first record that cannot be read, each change is counted and
    // none is read.
    bool damaged = false;
    qsizetype stretchEnd = -1;
    while (at < bytes.size()) {
        const QByteArrayView body = recordAt(bytes, at);
        if (body.isEmpty()) {
            if (at != stretchEnd)
                ++reading.unreadable;
            damaged = true;
            stretchEnd = ++at;
            continue;
        }
        JournalChange change;
        if (!damaged && body.front() == SavingRecord && body.size() == 1 + StateBytes) {
            // The changes before are in the file that save put in place.
            if (body.sliced(1) == loadedState) {
                reading.namesTheFile = true;
                reading.changes.clear();
            }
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
