#pragma once

#include <QStringConverter>
#include <QStringList>

class LinkColumn;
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
};

struct ReadResult
{
    QStringList names;
    QStringList urls;
    ReadStatus status = ReadStatus::Complete;
};

// Text is decoded as UTF-8 when the device starts with its byte-order mark,
// in the given 8-bit encoding otherwise.
ReadResult read(QIODevice &device,
                QStringConverter::Encoding encoding = QStringConverter::System);

// How many records a count asks for. The count may be fractional or huge:
// the number of records is that of a loop over 2N - 2 rounded half to even.
qint64 recordsForCount(double count);

enum class WriteStatus {
    Written,
    NotRepresentable, // a text has no form in the encoding; nothing useful was written
    DeviceFailed,
};

struct WriteOptions
{
    QStringConverter::Encoding encoding = QStringConverter::System;
    bool byteOrderMark = false;
    bool stopWhenNotRepresentable = true;
};

WriteStatus write(QIODevice &device, const LinkColumn &names, const LinkColumn &urls,
                  const WriteOptions &options = {});

} // namespace LinkFileFormat
