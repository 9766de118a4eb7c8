#pragma once

#include <QString>

// A file's bytes summed up two ways in one read: a checksum that is the same
// in every run and on every machine, for a journal to name the link file by
// at a later start, and this run's content hash, to tell that they are the
// bytes a fingerprint was taken of.
struct FileChecksums
{
    bool read = false; // false when the file could not be read whole
    qint64 size = 0;
    quint64 lasting = 0;
    size_t thisRun = 0;
};

FileChecksums checksumsOf(const QString &path);
