#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

// The journal's bytes, shared by its writer and its reader. The file starts
// with a line that names it, then holds records one after another, each
// its body's length, the body, and a checksum of the length and body; every
// number is 64 bits, little-endian. The first record names the state of
// the link file the changes were made to; each later one is a change, but
// for one that sums up the link file's bytes. A
// record cut short, or whose checksum does not match, ends the journal.
namespace JournalFormat {

inline const QByteArray Opening = QByteArrayLiteral("Tovrane journal\n");

enum class Record : char {
    StartedOn = 'S', // the link file's kind, size and modification time
    // A checksum of the link file's bytes; written once the journal's thread
    // has read them, after the first change or a few.
    Content = 'C',
    Added = 'A', // name length, name, URL
    Changed = 'E', // position, name length, name, URL
    Deleted = 'D', // position
};

constexpr qsizetype NumberBytes = 8;

inline void appendNumber(QByteArray &bytes, quint64 number)
{
    char word[NumberBytes];
    qToLittleEndian(number, word);
    bytes.append(word, NumberBytes);
}

inline quint64 numberAt(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.data() + at);
}

} // namespace JournalFormat
