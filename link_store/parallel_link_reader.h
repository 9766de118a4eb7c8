#pragma once

#include "link_store/link_file_format.h"

#include <optional>

class QFile;

// Reads a large link file with several threads at once, each reading and
// hashing its own part of the file. Only a file as the saver writes it is
// read this way: the count line, then nothing but records
//   position,"name","url"
// whose texts hold no double quote, in valid UTF-8, as many as
// the count says, up to the end of the file. Such a file reads exactly as
// LinkFileFormat::read reads it; any other is left to that reader.
namespace ParallelLinkReader {

struct Options
{
    // At most this many threads; each takes a part of at least minPartBytes.
    // Every thread filling fresh memory slows the rest of the program's
    // start-up: a file of a few megabytes is read as fast by two as by eight.
    int threads = 0; // the machine's own count, up to 8, when 0
    qint64 minPartBytes = 3 * 1024 * 1024;
    // What one thread reads at a time; a record must fit in two.
    qint64 pieceBytes = 256 * 1024;
};

struct Result
{
    LinkFileFormat::ReadResult read;
    // ContentHash's result for the file's bytes.
    size_t hash = 0;
};

// The file is read from its start up to size bytes, whatever its position;
// nothing when it is too small to share out, holds anything the saver does
// not write, or is not UTF-8 where utf8WithoutMark says a file without a
// byte-order mark must be.
std::optional<Result> read(const QFile &file, qint64 size, bool utf8WithoutMark,
                           const Options &options = {});

} // namespace ParallelLinkReader
