/*
 * Reads a journal of link changes back from its bytes and replays them on a list.
 * JournalReading::of() loads the file at once, checks its opening line and first record, then
 * takes records until one is cut short, damaged or of no use there. A caller has isOf() tell
 * whether the changes belong to the link file it loaded, and hands them to replayChanges(), which
 * tests every position before it touches the list.
 */
#include "link_store/journal_reading.h"

#include "link_store/file_checksum.h"
#include "link_store/journal_format.h"
#include "link_store/record_checksum.h"
#include "model/link_list.h"

#include <QFile>

#include <algorithm>
#include <limits>

using namespace JournalFormat;

namespace {

// The body of the whole record at `at`, which moves past it; empty when none
// starts there.
QByteArrayView nextRecord(QByteArrayView bytes, qsizetype &at)
{
    // A record needs 16 bytes beside its body, for the length and the checksum. On each empty
    // return `at` stays where it was.
    const qsizetype left = bytes.size() - at;
    if (left < 2 * NumberBytes)
        return {};
    const quint64 length = numberAt(bytes, at);
    // Every body holds at least its kind.
    if (length == 0 || length > quint64(left - 2 * NumberBytes))
        return {};
    // The length was held against the bytes left before this cast, so a damaged, huge one can't
    // overflow here. A deletion's body of 9 bytes gives 17 bytes under the checksum and a record
    // of 25.
    const qsizetype checked = NumberBytes + qsizetype(length);
    if (recordChecksum(bytes.sliced(at, checked)) != numberAt(bytes, at + checked))
        return {};
    const QByteArrayView body = bytes.sliced(at + NumberBytes, qsizetype(length));
    at += checked + NumberBytes;
    return body;
}

// The numbers, and the texts after them, of a change's body.
bool readChange(QByteArrayView body, JournalChange &change)
{
    // Has to be asked before numberAt(), which reads 8 bytes without looking at the size; the
    // order of the && below sees to that.
    const auto numbersFit = [&](int count) { return body.size() >= 1 + count * NumberBytes; };
    const auto textsFrom = [&](qsizetype at) {
        const quint64 nameLength = numberAt(body, at);
        at += NumberBytes;
        if (nameLength > quint64(body.size() - at))
            return false;
        change.name = QString::fromUtf8(body.sliced(at, qsizetype(nameLength)));
        // The URL has no length of its own: it is whatever follows the name. In an addition's body
        // of 20 bytes with a name of 3, it is the last 8.
        change.url = QString::fromUtf8(body.sliced(at + qsizetype(nameLength)));
        return true;
    };
    const auto positionAt = [&](qsizetype at) {
        const quint64 position = numberAt(body, at);
        // A number too large for qsizetype becomes -1 and the change is refused, so a change that
        // is kept never has a negative position.
        change.position = position > quint64(std::numeric_limits<qsizetype>::max())
            ? -1
            : qsizetype(position);
        return change.position >= 0;
    };
    switch (Record(body.front())) {
    case Record::Added:
        change.kind = JournalChange::Kind::Added;
        return numbersFit(1) && textsFrom(1);
    case Record::Changed:
        change.kind = JournalChange::Kind::Changed;
        return numbersFit(2) && positionAt(1) && textsFrom(1 + NumberBytes);
    case Record::Deleted:
        change.kind = JournalChange::Kind::Deleted;
        return body.size() == 1 + NumberBytes && positionAt(1);
    // Neither is a change: a second one of either kind ends the reading, as does a kind byte not
    // listed here.
    case Record::StartedOn:
    case Record::Content:
        break;
    }
    return false;
}

} // namespace

JournalReading JournalReading::of(const QString &path)
{
    JournalReading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Tells a journal that isn't there, which is no error, from one that can't be opened.
        reading.found = file.exists();
        if (reading.found)
            reading.errorString = file.errorString();
        return reading;
    }
    reading.found = true;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reading.errorString = file.errorString();
        return reading;
    }
    if (!bytes.startsWith(Opening))
        return reading;
    qsizetype at = Opening.size();
    const QByteArrayView first = nextRecord(bytes, at);
    constexpr int StateNumbers = 3;
    // The size is tested first, since an empty view has no front().
    if (first.size() != 1 + StateNumbers * NumberBytes || Record(first.front()) != Record::StartedOn)
        return reading;
    reading.named = true;
    reading.m_fileKind = int(numberAt(first, 1));
    reading.m_fileSize = qint64(numberAt(first, 1 + NumberBytes));
    reading.m_fileModified = qint64(numberAt(first, 1 + 2 * NumberBytes));
    reading.wholeBytes = at;
    for (;;) {
        const QByteArrayView body = nextRecord(bytes, at);
        // Taken once, wherever it stands among the changes.
        if (!reading.m_contentNamed && body.size() == 1 + NumberBytes
            && Record(body.front()) == Record::Content) {
            reading.m_contentNamed = true;
            reading.m_content = numberAt(body, 1);
            reading.wholeBytes = at;
            continue;
        }
        JournalChange change;
        if (body.isEmpty() || !readChange(body, change))
            break;
        reading.changes.append(std::move(change));
        // Moved only after the record is accepted: `at` is already past one that readChange()
        // refused.
        reading.wholeBytes = at;
    }
    return reading;
}

bool JournalReading::isOf(const LinkStore::Fingerprint &loaded, const QString &linkFilePath) const
{
    if (!named || m_fileKind != int(loaded.kind))
        return false;
    if (loaded.kind != FileSystem::Kind::Regular)
        return true;
    if (m_fileSize != loaded.size)
        return false;
    if (!m_contentNamed)
        return m_fileModified == loaded.modified.toMSecsSinceEpoch();
    // Read again, the file must still hold the bytes the lists were loaded from.
    const FileChecksums now = checksumsOf(linkFilePath);
    // This run's hash ties the file to what was loaded, the lasting checksum ties it to the
    // journal; the modification time no longer counts.
    return loaded.hashed && now.read && now.size == loaded.size && now.thisRun == loaded.hash
        && now.lasting == m_content;
}

int JournalReading::count(JournalChange::Kind kind) const
{
    return int(std::count_if(changes.cbegin(), changes.cend(),
                             [kind](const JournalChange &change) { return change.kind == kind; }));
}

bool replayChanges(const QList<JournalChange> &changes, LinkList &links)
{
    // A dry run that follows only the list's length. With 2 links, an addition makes position 2
    // valid; once a deletion follows, a change at 2 is refused and the list stays untouched.
    qsizetype count = links.size();
    for (const JournalChange &change : changes) {
        if (change.kind == JournalChange::Kind::Added) {
            ++count;
            continue;
        }
        if (change.position >= count)
            return false;
        if (change.kind == JournalChange::Kind::Deleted)
            --count;
    }
    for (const JournalChange &change : changes) {
        switch (change.kind) {
        case JournalChange::Kind::Added:
            links.append(change.name, change.url);
            break;
        case JournalChange::Kind::Changed:
            links.replace(change.position, change.name, change.url);
            break;
        case JournalChange::Kind::Deleted:
            links.remove(change.position);
            break;
        }
    }
    return true;
}
