#pragma once

#include <QByteArray>

// Bytes that repeat only after many blocks, so that a piece written, read or
// hashed in the wrong place shows.
inline QByteArray patternedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) % 251);
    return bytes;
}
