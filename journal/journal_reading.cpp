/*
 * Turns a journal file back into a list of changes and makes such changes on a list of links.
 * JournalReading::of reads the whole file, checks its opening and first record, then walks the
 * rest through recordAt, which yields a body only when length and hash agree. File states and
 * changes are gathered side by side, so firstChangeOn can tell where the changes missing from a
 * loaded file begin. replayChanges makes every change it is given, so leaving out the earlier ones
 * is up to its caller.
 */
#include "journal/journal_reading.h"

#include "link_store/hashing_device.h"
#include "model/link_list.h"

#include <QFile>
#include <QStringDecoder>

#include <limits>

using namespace JournalFormat;

namespace {

// The body of the whole record at `at`, which moves past it; empty when no
// whole record starts there.
QByteArrayView recordAt(QByteArrayView bytes, qsizetype &at)
{
    const qsizetype left = bytes.size() - at;
    if (left < FrameBytes)
        return {};
    const quint64 length = numberAt(bytes, at);
    // Every body holds at least its kind.
    if (length == 0 || length > quint64(left - FrameBytes))
        return {};
    // The length is known to fit by now, so narrowing it loses nothing. For a deletion it is 9:
    // the hash covers 17 bytes, sits at offset 17, and the next record starts at offset 25.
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

bool readState(QByteArrayView body, FileState &state)
{
    if (body.size() != 1 + 3 * NumberBytes)
        return false;
    for (int number = 0; number < 3; ++number)
        state[number] = numberAt(body, 1 + number * NumberBytes);
    return true;
}

bool readChange(QByteArrayView body, JournalChange &change)
{
    // Must hold before textsFrom or positionAt runs, since numberAt does not check bounds; the &&
    // chains below keep that order.
    const auto numbersFit = [&](int count) { return body.size() >= 1 + count * NumberBytes; };
    // The URL has no length of its own and takes whatever follows the name. In a Changed body with
    // a two-byte name, the name's length is at 9, the name at 17 and the URL from 19 on.
    const auto textsFrom = [&](qsizetype at) {
        const quint64 nameLength = numberAt(body, at);
        at += NumberBytes;
        if (nameLength > quint64(body.size() - at))
            return false;
        change.name = textOf(body.sliced(at, qsizetype(nameLength)));
        change.url = textOf(body.sliced(at + qsizetype(nameLength)));
        return true;
    };
    const auto positionAt = [&](qsizetype at) {
        const quint64 position = numberAt(body, at);
        // Only the number's range is checked here; whether the list has such a position is for
        // replayChanges to find out.
        change.position
            = position > quint64(std::numeric_limits<qsizetype>::max()) ? -1 : qsizetype(position);
        return change.position >= 0;
    };
    // Reading the first byte relies on recordAt never giving a whole record with an empty body. An
    // unknown kind matches no case and ends in the false below.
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
    case Record::File:
    case Record::Saving:
        break;
    }
    return false;
}

// Past the damage at `at`, the changes whole records still hold, and a
// stretch that holds none counts as one.
int unreadableFrom(QByteArrayView bytes, qsizetype at)
{
    int count = 0;
    bool inStretch = false;
    while (at < bytes.size()) {
        qsizetype next = at;
        const QByteArrayView body = recordAt(bytes, next);
        if (body.isEmpty()) {
            if (!inStretch)
                ++count;
            inStretch = true;
            // With the length in doubt, the next record can start at any byte, so each offset is
            // tried until one has a matching hash.
            ++at;
            continue;
        }
        inStretch = false;
        if (Record(body.front()) != Record::Saving && Record(body.front()) != Record::File)
            ++count;
        at = next;
    }
    return count;
}

} // namespace

JournalReading JournalReading::of(const QString &path)
{
    JournalReading reading;
    QFile file(path);
    if (!file.exists())
        return reading;
    // Stands for every early return from here until the first record proves to be a whole F
    // record, except for an empty file.
    reading.found = Found::Other;
    if (!file.open(QIODevice::ReadOnly)) {
        reading.errorString = file.errorString();
        return reading;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reading.errorString = file.errorString();
        return reading;
    }
    if (bytes.isEmpty()) {
        reading.found = Found::Empty;
        return reading;
    }
    if (!bytes.startsWith(Opening))
        return reading;
    qsizetype at = Opening.size();
    const QByteArrayView first = recordAt(bytes, at);
    FileState state;
    if (first.isEmpty() || Record(first.front()) != Record::File || !readState(first, state))
        return reading;
    reading.found = Found::Journal;
    reading.m_known.append({ state, 0 });
    while (at < bytes.size()) {
        qsizetype next = at;
        const QByteArrayView body = recordAt(bytes, next);
        JournalChange change;
        if (!body.isEmpty() && Record(body.front()) == Record::Saving && readState(body, state)) {
            // The number of changes so far is also the index of the first one made after this
            // save.
            reading.m_known.append({ state, reading.changes.size() });
        } else if (!body.isEmpty() && readChange(body, change)) {
            reading.changes.append(std::move(change));
        } else {
            // Starts from at, not next, so that a whole record whose body makes no sense is
            // counted too.
            reading.unreadable = unreadableFrom(bytes, at);
            break;
        }
        at = next;
    }
    return reading;
}

qsizetype JournalReading::firstChangeOn(const LinkStore::Fingerprint &loaded) const
{
    const FileState state = stateOf(loaded);
    // Searched from the newest, because the same state can be named twice. If the F record and a
    // save after three changes both match, the answer is 3, not 0, and those three are not made
    // again.
    for (auto known = m_known.crbegin(); known != m_known.crend(); ++known) {
        if (known->file == state)
            return known->changesBefore;
    }
    return -1;
}

bool replayChanges(const QList<JournalChange> &changes, LinkList &links)
{
    // A dry run on the count alone, so that a bad position is found before the list is touched.
    // With two links, an addition followed by deleting position 2 passes, while the same two in
    // reverse order fail. Positions must not be negative, which readChange sees to.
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
