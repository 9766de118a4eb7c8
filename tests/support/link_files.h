#pragma once

#include <QByteArray>

// Link files the tests start from, or expect, byte for byte as a save
// writes them.
namespace LinkFiles {

// The ones the real program is driven on: two links, and the same with a
// third added after them as the tests type it.
inline const QByteArray TwoLinks = "2\r\n"
                                   "1,\"Old one\",\"https://one.example/\"\r\n"
                                   "2,\"Old two\",\"https://two.example/\"\r\n";
inline const QByteArray TwoLinksAndNew = "3\r\n"
                                         "1,\"Old one\",\"https://one.example/\"\r\n"
                                         "2,\"Old two\",\"https://two.example/\"\r\n"
                                         "3,\"New\",\"https://new.example/\"\r\n";

// Short enough to follow each change in the tests' tables: a x, b y, c z.
inline const QByteArray ThreeLinks = "3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n";

} // namespace LinkFiles
