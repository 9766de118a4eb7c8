#pragma once

#include "model/text_list.h"

#include <QStringConverter>

class QIODevice;

// The link file: a count line, then one record per link,
//   position,"name","url"
// each line ended by CR LF. A double quote inside a text is written doubled.
namespace LinkFileFormat {

enum class ReadStatus {
    Complete, // the lists hold everything the file holds
    Incomplete, // some of it is not in the lists, or not as it was written
    Unreadable, // the device failed while reading
    // Whole, but a save writes it in another form:
    FromUtf16, // the file is UTF-16, which is read but not written
    Utf8NotDoubleByte, // bytes a double-byte code page reads too, read as UTF-8
};

struct ReadResult {
    TextList names;
    TextList urls;
    ReadStatus status = ReadStatus::Complete;
};

// A file that starts with a byte-order mark is in the encoding it names,
// UTF-8 or UTF-16. Without one, bytes that are valid UTF-8 are read as
// UTF-8, save in a double-byte code page where they read whole there too and
// do not look like UTF-8 text; others are read in the given 8-bit encoding,
// and where that is UTF-8, as Windows-1252, as a file brought from Windows is.
ReadResult read(QIODevice &device, QStringConverter::Encoding encoding);

// Whether the given 8-bit encoding is UTF-8, as the system's is on every
// system but Windows.
bool isUtf8(QStringConverter::Encoding encoding);

// How many records a count asks for. The count may be fractional or huge:
// the number of records is that of a loop over 2N - 2 rounded half to even.
qint64 recordsForCount(double count);

enum class WriteStatus {
    Written,
    NotRepresentable, // a text has no form in the encoding, or its bytes would read back as
                      // other text; nothing useful was written
    DeviceFailed,
};

struct WriteOptions {
    QStringConverter::Encoding encoding = QStringConverter::System;
    bool byteOrderMark = false; // for UTF-8
};

WriteStatus write(
    QIODevice &device, const TextList &names, const TextList &urls, const WriteOptions &options);

} // namespace LinkFileFormat
