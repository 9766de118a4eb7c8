#include "link_store/link_file_format.h"

#include "link_store/link_column.h"
#include "link_store/windows_1252.h"

#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace LinkFileFormat {

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
constexpr qsizetype WriteChunkChars = 64 * 1024;
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");
constexpr QStringView LineEnd = u"\r\n";

bool isTerminator(QChar c)
{
    return c == u',' || c == u'\r' || c == u'\n';
}

bool skipByteOrderMark(QIODevice &device)
{
    if (device.peek(Utf8ByteOrderMark.size()) != Utf8ByteOrderMark)
        return false;
    device.skip(Utf8ByteOrderMark.size());
    return true;
}

enum class Decoding {
    Utf8,
    Utf8UnlessBroken, // gives up at the first broken sequence, to be read again as Windows-1252
    Windows1252,
    EightBit,         // the encoding the reader is given
};

// Reads the file as a stream of fields; a field ends at a comma or a line
// end, and blank lines between records are passed over.
class FieldReader
{
public:
    FieldReader(QIODevice &device, Decoding decoding, QStringConverter::Encoding encoding)
        : m_device(device)
        , m_decoding(decoding)
        , m_decodesUtf8(decoding == Decoding::Utf8 || decoding == Decoding::Utf8UnlessBroken)
        , m_decoder(m_decodesUtf8 ? QStringConverter::Utf8 : encoding, decoderFlags(m_decodesUtf8))
    {
    }

    bool deviceFailed() const { return m_deviceFailed; }
    bool gaveUpOnUtf8() const { return m_gaveUpOnUtf8; }
    bool undecodable() const { return m_undecodable; }
    bool textAfterQuote() const { return m_textAfterQuote; }
    // The last field ended at a comma: another field follows on its line.
    bool lineGoesOn() const { return !m_atLineStart; }

    enum class Field { Read, NothingLeft, Unterminated };

    Field next(QString &value)
    {
        // A buffer no list shares is reused; one a list holds is left to it.
        if (value.isDetached())
            value.truncate(0);
        else
            value.clear();
        skipBlanks();
        if (!hasMore())
            return Field::NothingLeft;
        if (m_buffer.at(m_pos) == u'"') {
            ++m_pos;
            if (!readQuoted(value))
                return Field::Unterminated;
            if (skipUntilTerminator())
                m_textAfterQuote = true;
        } else {
            readUnquoted(value);
        }
        consumeTerminator();
        return Field::Read;
    }

    bool onlyBlanksLeft()
    {
        skipBlanks();
        return !hasMore();
    }

    // The encoding is judged on the whole file, however far the fields were
    // read, so that where the reads happen to end makes no difference.
    void decodeRest()
    {
        while (!m_atEnd)
            refill();
    }

private:
    bool hasMore()
    {
        while (m_pos >= m_buffer.size()) {
            if (m_atEnd)
                return false;
            refill();
        }
        return true;
    }

    // Qt's UTF-8 decoder, carrying a character cut short by the end of one
    // read into the next, loses the byte after it when the character turns
    // out broken. So UTF-8 is decoded read by read with nothing carried over
    // inside the decoder; the bytes of a cut character are put in front of
    // the next read instead.
    static QStringConverter::Flags decoderFlags(bool decodesUtf8)
    {
        QStringConverter::Flags flags = QStringConverter::Flag::ConvertInitialBom;
        if (decodesUtf8)
            flags |= QStringConverter::Flag::Stateless;
        return flags;
    }

    // Where the character that the end of the bytes cuts short begins, or
    // their size when they end with a whole one (or a broken one).
    static qsizetype cutCharacterStart(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        for (qsizetype start = size - 1; start >= 0 && start >= size - 3; --start) {
            const auto byte = static_cast<unsigned char>(bytes.at(start));
            if ((byte & 0xC0) == 0x80)
                continue;
            if (byte < 0xC0)
                return size;
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return start + length > size ? start : size;
        }
        return size;
    }

    void refill()
    {
        m_pos = 0;
        const qint64 got = m_device.read(m_bytes.data() + m_cutBytes, ReadChunkBytes);
        if (got < 0) {
            m_atEnd = true;
            m_deviceFailed = true;
            m_buffer.clear();
            return;
        }
        m_atEnd = got == 0;
        const QByteArrayView bytes(m_bytes.constData(), m_cutBytes + got);
        const qsizetype whole = m_decodesUtf8 && !m_atEnd ? cutCharacterStart(bytes) : bytes.size();
        if (m_decoding == Decoding::Windows1252) {
            m_buffer = Windows1252::decode(bytes.first(whole));
            if (!m_undecodable && holdsUtf8Sequence(bytes.first(whole)))
                m_undecodable = true;
        } else {
            m_buffer = m_decoder.decode(bytes.first(whole));
            if (m_decoder.hasError()) {
                if (m_decoding == Decoding::Utf8UnlessBroken) {
                    m_gaveUpOnUtf8 = true;
                    m_atEnd = true;
                    m_buffer.clear();
                    return;
                }
                m_undecodable = true;
            }
        }
        m_cutBytes = bytes.size() - whole;
        std::memmove(m_bytes.data(), m_bytes.constData() + whole, m_cutBytes);
    }

    // A file that is partly UTF-8 is not plainly Windows-1252 either: a lead
    // byte followed by a continuation byte is rare in Windows-1252 text.
    bool holdsUtf8Sequence(QByteArrayView bytes)
    {
        for (const char byte : bytes) {
            const auto value = static_cast<unsigned char>(byte);
            if (value >= 0x80 && value <= 0xBF && m_previousByte >= 0xC2 && m_previousByte <= 0xF4)
                return true;
            m_previousByte = value;
        }
        return false;
    }

    void skipBlanks()
    {
        while (hasMore()) {
            const QChar c = m_buffer.at(m_pos);
            if (c == u' ' || (m_atLineStart && (c == u'\r' || c == u'\n')))
                ++m_pos;
            else
                break;
        }
    }

    bool readQuoted(QString &value)
    {
        // Nearly every text lies whole in the buffer without a doubled quote;
        // taken in one piece, it gets storage of just its length.
        const qsizetype closing = m_buffer.indexOf(u'"', m_pos);
        if (closing >= 0 && closing + 1 < m_buffer.size() && m_buffer.at(closing + 1) != u'"') {
            value = QStringView(m_buffer).mid(m_pos, closing - m_pos).toString();
            m_pos = closing + 1;
            return true;
        }
        for (;;) {
            if (!hasMore())
                return false;
            const qsizetype quote = m_buffer.indexOf(u'"', m_pos);
            if (quote < 0) {
                value += QStringView(m_buffer).mid(m_pos);
                m_pos = m_buffer.size();
                continue;
            }
            value += QStringView(m_buffer).mid(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (hasMore() && m_buffer.at(m_pos) == u'"') {
                value += u'"';
                ++m_pos;
                continue;
            }
            return true;
        }
    }

    void readUnquoted(QString &value)
    {
        while (hasMore()) {
            const qsizetype start = m_pos;
            while (m_pos < m_buffer.size() && !isTerminator(m_buffer.at(m_pos)))
                ++m_pos;
            value += QStringView(m_buffer).mid(start, m_pos - start);
            if (m_pos < m_buffer.size())
                break;
        }
        qsizetype end = value.size();
        while (end > 0 && value.at(end - 1) == u' ')
            --end;
        value.truncate(end);
    }

    // Whether anything but spaces was skipped.
    bool skipUntilTerminator()
    {
        bool skippedText = false;
        while (hasMore() && !isTerminator(m_buffer.at(m_pos))) {
            skippedText = skippedText || m_buffer.at(m_pos) != u' ';
            ++m_pos;
        }
        return skippedText;
    }

    void consumeTerminator()
    {
        if (!hasMore()) {
            m_atLineStart = true;
            return;
        }
        const QChar c = m_buffer.at(m_pos++);
        m_atLineStart = c != u',';
        if (c == u'\r' && hasMore() && m_buffer.at(m_pos) == u'\n')
            ++m_pos;
    }

    QIODevice &m_device;
    const Decoding m_decoding;
    const bool m_decodesUtf8;
    QStringDecoder m_decoder;
    // Room for one read, after the bytes of a character the last read cut short.
    QByteArray m_bytes{ReadChunkBytes + 3, Qt::Uninitialized};
    qsizetype m_cutBytes = 0;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_deviceFailed = false;
    bool m_gaveUpOnUtf8 = false;
    unsigned char m_previousByte = 0;
    bool m_undecodable = false;
    bool m_textAfterQuote = false;
    bool m_atLineStart = true;
};

// Without the temporary string QString::number would make for every record.
void appendNumber(QString &out, qsizetype number)
{
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out += QLatin1String(digits, end);
}

void appendQuoted(QString &out, const QString &text)
{
    out += u'"';
    if (text.contains(u'"')) {
        for (const QChar c : text) {
            if (c == u'"')
                out += u'"';
            out += c;
        }
    } else {
        out += text;
    }
    out += u'"';
}

} // namespace

bool isUtf8(QStringConverter::Encoding encoding)
{
#ifdef Q_OS_WIN
    return encoding == QStringConverter::Utf8
        || (encoding == QStringConverter::System && GetACP() == CP_UTF8);
#else
    // Qt takes the system's 8-bit encoding for UTF-8 everywhere but on Windows.
    return encoding == QStringConverter::Utf8 || encoding == QStringConverter::System;
#endif
}

qint64 recordsForCount(double count)
{
    // nearbyint rounds half to even in the default rounding mode.
    const double bound = std::nearbyint(2.0 * count - 2.0);
    if (!(bound >= 0.0))
        return 0;
    constexpr double largest = static_cast<double>(std::numeric_limits<qint64>::max() / 2);
    if (bound >= largest)
        return std::numeric_limits<qint64>::max() / 2;
    return static_cast<qint64>(bound) / 2 + 1;
}

namespace {

ReadResult readFields(FieldReader &reader)
{
    ReadResult result;
    bool extraFields = false;
    const auto finish = [&](ReadStatus status) {
        reader.decodeRest();
        if (reader.deviceFailed())
            status = ReadStatus::Unreadable;
        else if (status == ReadStatus::Complete && reader.undecodable())
            status = ReadStatus::Undecodable;
        else if (status == ReadStatus::Complete && reader.textAfterQuote())
            status = ReadStatus::TextAfterQuote;
        else if (status == ReadStatus::Complete && extraFields)
            status = ReadStatus::ExtraFields;
        result.status = status;
        return result;
    };

    QString field;
    // Passes over the rest of a line once its fields are read; false when a
    // quote there never closes.
    const auto skipExtraFields = [&] {
        while (reader.lineGoesOn()) {
            extraFields = true;
            switch (reader.next(field)) {
            case FieldReader::Field::Read:
                break;
            case FieldReader::Field::NothingLeft:
                return true;
            case FieldReader::Field::Unterminated:
                return false;
            }
        }
        return true;
    };

    switch (reader.next(field)) {
    case FieldReader::Field::Read:
        break;
    case FieldReader::Field::NothingLeft:
        // An empty file holds no links to lose.
        return finish(ReadStatus::Complete);
    case FieldReader::Field::Unterminated:
        return finish(ReadStatus::CountMissing);
    }
    bool isNumber = false;
    const double count = QLocale::c().toDouble(field, &isNumber);
    if (!isNumber || !std::isfinite(count))
        return finish(ReadStatus::CountMissing);
    if (!skipExtraFields())
        return finish(ReadStatus::RecordCutShort);

    const qint64 wanted = recordsForCount(count);
    QString name;
    QString url;
    for (qint64 record = 0; record < wanted; ++record) {
        const FieldReader::Field position = reader.next(field);
        if (position == FieldReader::Field::NothingLeft)
            return finish(ReadStatus::Complete);
        if (position != FieldReader::Field::Read || reader.next(name) != FieldReader::Field::Read
            || reader.next(url) != FieldReader::Field::Read)
            return finish(ReadStatus::RecordCutShort);
        result.names.append(name);
        result.urls.append(url);
        if (!skipExtraFields())
            return finish(ReadStatus::RecordCutShort);
    }
    return finish(reader.onlyBlanksLeft() ? ReadStatus::Complete : ReadStatus::BeyondCount);
}

} // namespace

ReadResult read(QIODevice &device, QStringConverter::Encoding encoding)
{
    const qint64 start = device.pos();
    Decoding decoding = Decoding::EightBit;
    if (skipByteOrderMark(device))
        decoding = Decoding::Utf8;
    else if (isUtf8(encoding))
        decoding = device.isSequential() ? Decoding::Utf8 : Decoding::Utf8UnlessBroken;
    {
        FieldReader reader(device, decoding, encoding);
        ReadResult result = readFields(reader);
        if (!reader.gaveUpOnUtf8())
            return result;
    }
    ReadResult result;
    if (!device.seek(start)) {
        result.status = ReadStatus::Unreadable;
        return result;
    }
    FieldReader reader(device, Decoding::Windows1252, encoding);
    return readFields(reader);
}

namespace {

void appendNumber(QByteArray &out, qsizetype number)
{
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end - digits);
}

void appendQuoted(QByteArray &out, QByteArrayView text)
{
    out += '"';
    for (qsizetype quote; (quote = text.indexOf('"')) >= 0; text = text.sliced(quote + 1)) {
        out.append(text.first(quote + 1));
        out += '"';
    }
    out.append(text);
    out += '"';
}

// The lists hold their texts as UTF-8: written as UTF-8, they go out as
// they are.
WriteStatus writeUtf8(QIODevice &device, const TextList &names, const TextList &urls,
                      bool byteOrderMark)
{
    QByteArray bytes;
    bytes.reserve(WriteChunkChars + 1024);
    const auto flush = [&] {
        const bool written = device.write(bytes) == bytes.size();
        bytes.clear();
        return written;
    };
    if (byteOrderMark)
        bytes += Utf8ByteOrderMark;
    const qsizetype count = names.size();
    appendNumber(bytes, count);
    bytes += "\r\n";
    for (qsizetype i = 0; i < count; ++i) {
        appendNumber(bytes, i + 1);
        bytes += ',';
        appendQuoted(bytes, names.utf8At(i));
        bytes += ',';
        appendQuoted(bytes, i < urls.size() ? urls.utf8At(i) : QByteArrayView());
        bytes += "\r\n";
        if (bytes.size() >= WriteChunkChars && !flush())
            return WriteStatus::DeviceFailed;
    }
    return flush() ? WriteStatus::Written : WriteStatus::DeviceFailed;
}

} // namespace

WriteStatus write(QIODevice &device, const LinkColumn &nameColumn, const LinkColumn &urlColumn,
                  const WriteOptions &options)
{
    const TextList &names = nameColumn.texts();
    const TextList &urls = urlColumn.texts();
    if (isUtf8(options.encoding))
        return writeUtf8(device, names, urls, options.byteOrderMark);

    QStringEncoder encoder(options.encoding, options.byteOrderMark
                                                 ? QStringConverter::Flag::WriteBom
                                                 : QStringConverter::Flag::Default);
    QString text;
    text.reserve(WriteChunkChars + 1024);
    const auto flush = [&] {
        const QByteArray bytes = encoder.encode(text);
        text.clear();
        if (encoder.hasError() && options.stopWhenNotRepresentable)
            return WriteStatus::NotRepresentable;
        if (device.write(bytes) != bytes.size())
            return WriteStatus::DeviceFailed;
        return WriteStatus::Written;
    };

    const qsizetype count = names.size();
    text += QString::number(count);
    text += LineEnd;
    for (qsizetype i = 0; i < count; ++i) {
        appendNumber(text, i + 1);
        text += u',';
        appendQuoted(text, names.at(i));
        text += u',';
        appendQuoted(text, i < urls.size() ? urls.at(i) : QString());
        text += LineEnd;
        if (text.size() >= WriteChunkChars) {
            if (const WriteStatus status = flush(); status != WriteStatus::Written)
                return status;
        }
    }
    return flush();
}

} // namespace LinkFileFormat
