#pragma once

#include "model/text_list.h"

#include <QStringConverter>

class QIODevice;

// The link file: a count line, then one record per link,
//   position,"name","url"
// each line ended by CR LF. A double quote inside a text is written doubled.
namespace LinkFileFormat {

enum class ReadStatus {
    Complete,       // the lists hold everything the file holds
    Unreadable,     // the device failed while reading
    CountMissing,   // the first field does not read as a number
    RecordCutShort, // a record stops before its URL, or a quote never closes
    BeyondCount,    // the file goes on after the records its count asked for
    TextAfterQuote, // a quoted text is followed by more than spaces before its field ends
    ExtraFields,    // a line holds more fields than its count or record has
    Undecodable,    // bytes invalid in the file's encoding, read as U+FFFD; or a file
                    // read as Windows-1252 that is partly UTF-8
};

struct ReadResult
{
    TextList names;
    TextList urls;
    ReadStatus status = ReadStatus::Complete;
};

// Text is decoded as UTF-8 when the device starts with its byte-order mark
// or its bytes are valid UTF-8, in the given 8-bit encoding otherwise. Where
// that encoding is UTF-8 and the bytes are not, as in a file brought from
// Windows, they are read as Windows-1252. A device that cannot go back to its
// start is read in the given encoding alone, and where that is UTF-8, bytes
// that are not read as Undecodable.
ReadResult read(QIODevice &device,
                QStringConverter::Encoding encoding = QStringConverter::System);

// Whether the given 8-bit encoding is UTF-8, as the system's is on every
// system but Windows.
bool isUtf8(QStringConverter::Encoding encoding);

// How many records a count asks for. The count may be fractional or huge:
// the number of records is that of a loop over 2N - 2 rounded half to even.
qint64 recordsForCount(double count);

enum class WriteStatus {
    Written,
    NotRepresentable, // a text has no form in the encoding, or its bytes would read back as
                      // UTF-8; nothing useful was written
    DeviceFailed,
};

struct WriteOptions
{
    QStringConverter::Encoding encoding = QStringConverter::System;
    bool byteOrderMark = false;
    bool stopWhenNotRepresentable = true;
};

WriteStatus write(QIODevice &device, const TextList &names, const TextList &urls,
                  const WriteOptions &options = {});

} // namespace LinkFileFormat
