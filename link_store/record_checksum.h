#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// A 64-bit checksum of a record's bytes that is the same on every machine
// and in every run, so that a record torn by a crash is told from a whole
// one wherever the file is read later. It reads eight bytes at a time in
// four lanes: a 50 MB text costs a few milliseconds.
quint64 recordChecksum(QByteArrayView bytes);
