#include "link_store/link_file_format.h"

#include "link_store/plain_record.h"
#include "link_store/windows_1252.h"

#ifdef Q_OS_WIN
#include "link_store/ansi_code_page.h"
#endif

#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace LinkFileFormat {

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
constexpr qsizetype WriteChunkChars = 64 * 1024;
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");
constexpr QStringView LineEnd = u"\r\n";

bool isTerminator(char c)
{
    return c == ',' || c == '\r' || c == '\n';
}

// QString::fromUtf8 drops a byte-order mark that starts the bytes; in a
// field it is text.
QString decodedUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                       | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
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
    Utf8UnlessBroken, // gives up at the first broken sequence, to be read again in another
    Windows1252,
    EightBit,         // the encoding the reader is given
};

// Reads the file as a stream of fields; a field ends at a comma or a line
// end, and blank lines between records are passed over. Whatever the file's
// encoding, the fields come as UTF-8, the lists' own form: UTF-8 bytes that
// are valid are taken as they are, with nothing decoded, and an 8-bit code
// page is decoded once. The field syntax is ASCII, which every one of these
// encodings keeps as it is, so fields are found the same way in the bytes as
// in the decoded text.
class FieldReader
{
public:
    FieldReader(QIODevice &device, Decoding decoding, QStringConverter::Encoding encoding)
        : m_device(device)
        , m_decoding(decoding)
        , m_decodesUtf8(decoding == Decoding::Utf8 || decoding == Decoding::Utf8UnlessBroken)
        , m_decoder(m_decodesUtf8 ? QStringConverter::Utf8 : encoding, decoderFlags(m_decodesUtf8))
    {
#ifdef Q_OS_WIN
        if (decoding == Decoding::EightBit && encoding == QStringConverter::System)
            m_ansiDecoder.emplace();
#endif
    }

    bool deviceFailed() const { return m_deviceFailed; }
    bool gaveUpOnUtf8() const { return m_gaveUpOnUtf8; }
    bool undecodable() const { return m_undecodable; }
    bool textAfterQuote() const { return m_textAfterQuote; }
    // The last field ended at a comma: another field follows on its line.
    bool lineGoesOn() const { return !m_atLineStart; }

    enum class Field { Read, NothingLeft, Unterminated };

    // The field's value is valid until the next call. Most texts lie whole
    // in the buffer with no doubled quote, and are not copied.
    Field next(QByteArray &scratch, QByteArrayView &value)
    {
        scratch.truncate(0);
        skipBlanks();
        if (!hasMore())
            return Field::NothingLeft;
        if (m_buffer.at(m_pos) == '"') {
            ++m_pos;
            const qsizetype closing = m_buffer.indexOf('"', m_pos);
            if (closing >= 0 && closing + 1 < m_buffer.size() && m_buffer.at(closing + 1) != '"') {
                m_held = {m_pos, closing - m_pos};
                m_scratch = &scratch;
                m_pos = closing + 1;
            } else if (!readQuoted(scratch)) {
                return Field::Unterminated;
            }
            if (skipUntilTerminator())
                m_textAfterQuote = true;
        } else {
            readUnquoted(scratch);
        }
        consumeTerminator();
        value = m_scratch ? QByteArrayView(m_buffer).sliced(m_held.start, m_held.length)
                          : QByteArrayView(scratch);
        m_scratch = nullptr;
        return Field::Read;
    }

    // A record as the saver writes it, whole in the buffer and with no
    // doubled quote, read in one go; false, with nothing read, for any other
    // record, which the fields then read one by one.
    bool nextPlainRecord(QByteArrayView &name, QByteArrayView &url)
    {
        if (!m_atLineStart)
            return false;
        const char *after = nullptr;
        if (PlainRecord::scan(m_buffer.constData() + m_pos, m_buffer.constData() + m_buffer.size(),
                              name, url, after)
            != PlainRecord::Scan::Record)
            return false;
        m_pos = after - m_buffer.constData();
        return true;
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
        // A text still held in the buffer goes to its scratch first.
        if (m_scratch) {
            m_scratch->append(QByteArrayView(m_buffer).sliced(m_held.start, m_held.length));
            m_scratch = nullptr;
        }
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
        const QByteArrayView read = bytes.first(whole);
        if (m_decoding == Decoding::Windows1252) {
            m_buffer = Windows1252::decode(read).toUtf8();
            if (!m_undecodable && holdsUtf8Sequence(read))
                m_undecodable = true;
#ifdef Q_OS_WIN
        } else if (m_ansiDecoder) {
            m_buffer = m_ansiDecoder->decode(read, m_atEnd).toUtf8();
            m_undecodable = m_undecodable || m_ansiDecoder->hasError();
#endif
        } else if (!m_decodesUtf8) {
            m_buffer = QString(m_decoder.decode(read)).toUtf8();
            m_undecodable = m_undecodable || m_decoder.hasError();
        } else if (read.isValidUtf8()) {
            m_buffer.truncate(0);
            m_buffer.append(read);
        } else if (m_decoding == Decoding::Utf8UnlessBroken) {
            m_gaveUpOnUtf8 = true;
            m_atEnd = true;
            m_buffer.clear();
            return;
        } else {
            // Broken sequences become U+FFFD, as decoding gives them.
            m_buffer = QString(m_decoder.decode(read)).toUtf8();
            m_undecodable = true;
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
            const char c = m_buffer.at(m_pos);
            if (c == ' ' || (m_atLineStart && (c == '\r' || c == '\n')))
                ++m_pos;
            else
                break;
        }
    }

    bool readQuoted(QByteArray &value)
    {
        for (;;) {
            if (!hasMore())
                return false;
            const qsizetype quote = m_buffer.indexOf('"', m_pos);
            if (quote < 0) {
                value += QByteArrayView(m_buffer).sliced(m_pos);
                m_pos = m_buffer.size();
                continue;
            }
            value += QByteArrayView(m_buffer).sliced(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (hasMore() && m_buffer.at(m_pos) == '"') {
                value += '"';
                ++m_pos;
                continue;
            }
            return true;
        }
    }

    void readUnquoted(QByteArray &value)
    {
        while (hasMore()) {
            const qsizetype start = m_pos;
            while (m_pos < m_buffer.size() && !isTerminator(m_buffer.at(m_pos)))
                ++m_pos;
            value += QByteArrayView(m_buffer).sliced(start, m_pos - start);
            if (m_pos < m_buffer.size())
                break;
        }
        qsizetype end = value.size();
        while (end > 0 && value.at(end - 1) == ' ')
            --end;
        value.truncate(end);
    }

    // Whether anything but spaces was skipped.
    bool skipUntilTerminator()
    {
        bool skippedText = false;
        while (hasMore() && !isTerminator(m_buffer.at(m_pos))) {
            skippedText = skippedText || m_buffer.at(m_pos) != ' ';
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
        const char c = m_buffer.at(m_pos++);
        m_atLineStart = c != ',';
        if (c == '\r' && hasMore() && m_buffer.at(m_pos) == '\n')
            ++m_pos;
    }

    QIODevice &m_device;
    const Decoding m_decoding;
    const bool m_decodesUtf8;
    QStringDecoder m_decoder;
#ifdef Q_OS_WIN
    std::optional<AnsiCodePage::Decoder> m_ansiDecoder;
#endif
    // Room for one read, after the bytes of a character the last read cut short.
    QByteArray m_bytes{ReadChunkBytes + 3, Qt::Uninitialized};
    qsizetype m_cutBytes = 0;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    // The quoted text that the field being read found whole in the buffer.
    struct
    {
        qsizetype start = 0;
        qsizetype length = 0;
    } m_held;
    QByteArray *m_scratch = nullptr;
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

// A text the reader gathered in its scratch, as a long one read in pieces
// is, moves into the list rather than being copied there.
void appendField(TextList::Filler &list, QByteArrayView text, QByteArray &scratch)
{
    if (text.data() == scratch.constData() && text.size() == scratch.size())
        list.append(std::move(scratch));
    else
        list.append(text);
}

ReadResult readFields(FieldReader &reader)
{
    ReadResult result;
    std::optional<TextList::Filler> names(std::in_place, result.names);
    std::optional<TextList::Filler> urls(std::in_place, result.urls);
    bool extraFields = false;
    const auto finish = [&](ReadStatus status) {
        names.reset();
        urls.reset();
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
        return std::move(result);
    };

    QByteArray scratch;
    QByteArrayView field;
    // Passes over the rest of a line once its fields are read; false when a
    // quote there never closes.
    const auto skipExtraFields = [&] {
        while (reader.lineGoesOn()) {
            extraFields = true;
            switch (reader.next(scratch, field)) {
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

    switch (reader.next(scratch, field)) {
    case FieldReader::Field::Read:
        break;
    case FieldReader::Field::NothingLeft:
        // An empty file holds no links to lose.
        return finish(ReadStatus::Complete);
    case FieldReader::Field::Unterminated:
        return finish(ReadStatus::CountMissing);
    }
    bool isNumber = false;
    const double count = QLocale::c().toDouble(decodedUtf8(field), &isNumber);
    if (!isNumber || !std::isfinite(count))
        return finish(ReadStatus::CountMissing);
    if (!skipExtraFields())
        return finish(ReadStatus::RecordCutShort);

    const qint64 wanted = recordsForCount(count);
    // A name goes into its list at once, and comes out again should its
    // record stop short of the URL.
    QByteArray nameScratch;
    QByteArray urlScratch;
    QByteArrayView name;
    QByteArrayView url;
    for (qint64 record = 0; record < wanted; ++record) {
        if (reader.nextPlainRecord(name, url)) {
            names->append(name);
            urls->append(url);
            continue;
        }
        const FieldReader::Field position = reader.next(scratch, field);
        if (position == FieldReader::Field::NothingLeft)
            return finish(ReadStatus::Complete);
        if (position != FieldReader::Field::Read
            || reader.next(nameScratch, name) != FieldReader::Field::Read)
            return finish(ReadStatus::RecordCutShort);
        appendField(*names, name, nameScratch);
        if (reader.next(urlScratch, url) != FieldReader::Field::Read) {
            names.reset();
            result.names.removeAt(result.names.size() - 1);
            return finish(ReadStatus::RecordCutShort);
        }
        appendField(*urls, url, urlScratch);
        if (!skipExtraFields())
            return finish(ReadStatus::RecordCutShort);
    }
    return finish(reader.onlyBlanksLeft() ? ReadStatus::Complete : ReadStatus::BeyondCount);
}

} // namespace

ReadResult read(QIODevice &device, QStringConverter::Encoding encoding)
{
    const qint64 start = device.pos();
    // Text without the mark is UTF-8 wherever it is valid UTF-8, as a file
    // saved by an editor that leaves the mark out is; bytes of an 8-bit code
    // page beyond ASCII are almost never valid UTF-8 by chance.
    Decoding decoding = device.isSequential() ? Decoding::EightBit : Decoding::Utf8UnlessBroken;
    if (skipByteOrderMark(device))
        decoding = Decoding::Utf8;
    else if (isUtf8(encoding) && device.isSequential())
        decoding = Decoding::Utf8;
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
    FieldReader reader(device, isUtf8(encoding) ? Decoding::Windows1252 : Decoding::EightBit,
                       encoding);
    return readFields(reader);
}

namespace {

// The bytes of a file being written, gathered in a buffer of their own and
// written out a piece of a quarter megabyte at a time.
class ByteWriter
{
public:
    explicit ByteWriter(QIODevice &device) : m_device(device), m_buffer(Piece, Qt::Uninitialized) {}

    bool failed() const { return m_failed; }

    void put(const char *bytes, qsizetype length)
    {
        while (length > 0) {
            if (m_used == m_buffer.size())
                flush();
            const qsizetype taken = qMin(length, m_buffer.size() - m_used);
            std::memcpy(m_buffer.data() + m_used, bytes, taken);
            m_used += taken;
            bytes += taken;
            length -= taken;
        }
    }
    void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }

    void putNumber(qsizetype number)
    {
        char digits[24];
        put(digits, std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    }

    void putQuoted(QByteArrayView text)
    {
        put("\"", 1);
        while (!text.isEmpty()) {
            const auto *quote = static_cast<const char *>(std::memchr(text.data(), '"', text.size()));
            if (!quote)
                break;
            const qsizetype through = quote - text.data() + 1;
            put(text.data(), through);
            put("\"", 1);
            text = text.sliced(through);
        }
        put(text);
        put("\"", 1);
    }

    // One record, "position,"name","url"" and its line end; straight into
    // the buffer when it fits there.
    void putRecord(qsizetype position, QByteArrayView name, QByteArrayView url)
    {
        // Every quote doubled at worst.
        const qsizetype room = 24 + 2 * (name.size() + url.size()) + 8;
        if (room > m_buffer.size()) {
            putNumber(position);
            put(",", 1);
            putQuoted(name);
            put(",", 1);
            putQuoted(url);
            put("\r\n", 2);
            return;
        }
        if (m_buffer.size() - m_used < room)
            flush();
        char *out = m_buffer.data() + m_used;
        out = std::to_chars(out, out + 24, position).ptr;
        *out++ = ',';
        out = quotedInto(out, name);
        *out++ = ',';
        out = quotedInto(out, url);
        *out++ = '\r';
        *out++ = '\n';
        m_used = out - m_buffer.constData();
    }

    bool flush()
    {
        if (!m_failed && m_used > 0)
            m_failed = m_device.write(m_buffer.constData(), m_used) != m_used;
        m_used = 0;
        return !m_failed;
    }

private:
    static char *quotedInto(char *out, QByteArrayView text)
    {
        *out++ = '"';
        while (!text.isEmpty()) {
            const auto *quote = static_cast<const char *>(std::memchr(text.data(), '"', text.size()));
            const qsizetype through = quote ? quote - text.data() + 1 : text.size();
            std::memcpy(out, text.data(), through);
            out += through;
            if (quote)
                *out++ = '"';
            text = text.sliced(through);
        }
        *out++ = '"';
        return out;
    }

    static constexpr qsizetype Piece = 256 * 1024;
    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_used = 0;
    bool m_failed = false;
};

// The lists hold their texts as UTF-8: written as UTF-8, they go out as
// they are.
WriteStatus writeUtf8(QIODevice &device, const TextList &names, const TextList &urls,
                      bool byteOrderMark)
{
    ByteWriter out(device);
    if (byteOrderMark)
        out.put(Utf8ByteOrderMark);
    const qsizetype count = names.size();
    out.putNumber(count);
    out.put("\r\n", 2);
    TextList::Cursor name(names);
    TextList::Cursor url(urls);
    for (qsizetype i = 0; i < count && !out.failed(); ++i) {
        const QByteArrayView nameText = name.next();
        out.putRecord(i + 1, nameText, url.next());
    }
    return out.flush() ? WriteStatus::Written : WriteStatus::DeviceFailed;
}

// Qt's encoder reports what it cannot write in every encoding but Windows'
// ANSI code page, which is checked on its own.
QByteArray encode(QStringEncoder &encoder, QStringConverter::Encoding encoding,
                  const QString &text, bool &lost)
{
#ifdef Q_OS_WIN
    if (encoding == QStringConverter::System) {
        std::optional<QByteArray> exact = AnsiCodePage::encodeExactly(text);
        lost = !exact;
        return exact ? *std::move(exact) : encoder.encode(text);
    }
#else
    Q_UNUSED(encoding)
#endif
    QByteArray bytes = encoder.encode(text);
    lost = encoder.hasError();
    return bytes;
}

} // namespace

WriteStatus write(QIODevice &device, const TextList &names, const TextList &urls,
                  const WriteOptions &options)
{
    if (isUtf8(options.encoding))
        return writeUtf8(device, names, urls, options.byteOrderMark);

    QStringEncoder encoder(options.encoding, options.byteOrderMark
                                                 ? QStringConverter::Flag::WriteBom
                                                 : QStringConverter::Flag::Default);
    QString text;
    text.reserve(WriteChunkChars + 1024);
    // Bytes beyond ASCII that happen to be valid UTF-8 would read back as
    // other text. Each piece ends with a line end, so pieces are valid
    // UTF-8 each on their own or not at all.
    bool readsAsUtf8 = !(names.isAscii() && urls.isAscii());
    const auto flush = [&] {
        bool lost = false;
        const QByteArray bytes = encode(encoder, options.encoding, text, lost);
        text.clear();
        if (lost && options.stopWhenNotRepresentable)
            return WriteStatus::NotRepresentable;
        readsAsUtf8 = readsAsUtf8 && QByteArrayView(bytes).isValidUtf8();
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
    const WriteStatus status = flush();
    if (status == WriteStatus::Written && readsAsUtf8 && options.stopWhenNotRepresentable)
        return WriteStatus::NotRepresentable;
    return status;
}

} // namespace LinkFileFormat
