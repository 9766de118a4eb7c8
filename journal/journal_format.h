#pragma once

#include "link_store/link_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <array>

// The journal's bytes, shared by its writer and its reader. The file starts
// with the line "Tovrane journal 2", then holds records one after another:
// the body's length, the body, and the XXH3 hash (64-bit) of the length and
// body together. Every number is 64 bits, little-endian; a body is one byte
// for its kind and then its fields:
//   F  kind, size, hash   the link file the first change was made to
//   A  name length, name, URL
//   E  position, name length, name, URL
//   D  position
//   S  kind, size, hash   the file a save is about to put in place
// A file's kind is 0 for none, 1 for bytes that were read and hashed, 2 for
// a file that could not be read; size and hash are 0 unless it was read.
// Texts are UTF-8. The list is the file named by F before the first change,
// and the file named by an S at that record's place.
namespace JournalFormat {

inline const QByteArray Opening = QByteArrayLiteral("Tovrane journal 2\n");

enum class Record : char {
    File = 'F',
    Added = 'A',
    Changed = 'E',
    Deleted = 'D',
    Saving = 'S',
};

constexpr qsizetype NumberBytes = 8;
// Length and hash.
constexpr qsizetype FrameBytes = 2 * NumberBytes;

using FileState = std::array<quint64, 3>;

inline FileState stateOf(const LinkStore::Fingerprint &file)
{
    if (file.kind == FileSystem::Kind::Missing)
        return { 0, 0, 0 };
    if (!file.hashed)
        return { 2, 0, 0 };
    return { 1, quint64(file.size), file.hash };
}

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
