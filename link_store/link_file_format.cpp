#include "link_store/link_file_format.h"

#include "link_store/windows_1252.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <QBuffer>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace LinkFileFormat {

namespace {

constexpr qsizetype PieceBytes = 64 * 1024;
constexpr qsizetype WritePieceBytes = 256 * 1024;
constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");

#ifdef Q_OS_WIN
// Windows' ANSI code page, where it is not UTF-8. Qt's converters for it
// substitute what the code page lacks without reporting it: on writing "best
// fit" (Ω becomes O) or '?', and on reading they drop bytes the code page has
// no character for.
namespace AnsiCodePage {

// The UTF-16 units the bytes read as, into out if given, which has room for
// one a byte: no character of a code page takes more.
int toUtf16(DWORD flags, QByteArrayView bytes, QChar *out = nullptr)
{
    if (bytes.size() > std::numeric_limits<int>::max())
        return 0;
    const int size = static_cast<int>(bytes.size());
    return MultiByteToWideChar(
        GetACP(), flags, bytes.data(), size, reinterpret_cast<LPWSTR>(out), out ? size : 0);
}

bool readsWhole(QByteArrayView bytes)
{
    return bytes.isEmpty() || toUtf16(MB_ERR_INVALID_CHARS, bytes) > 0;
}

// Bytes the code page has no character for read as Windows reads them when
// not asked to report them.
QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    text.truncate(qMax(toUtf16(0, bytes, text.data()), 0));
    return text;
}

// Nothing when a character has no exact form in the code page, where none
// takes more than two bytes.
std::optional<QByteArray> encodeExactly(QStringView text)
{
    if (text.size() > std::numeric_limits<int>::max() / 2)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    QByteArray bytes(2 * length, Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(GetACP(), WC_NO_BEST_FIT_CHARS,
        reinterpret_cast<LPCWCH>(text.utf16()), length, bytes.data(), 2 * length, nullptr,
        &usedDefault);
    // A code page that cannot tell (it refuses the flag) is treated as one
    // that loses the text.
    if ((size <= 0 && length > 0) || usedDefault)
        return std::nullopt;
    bytes.truncate(size);
    return bytes;
}

} // namespace AnsiCodePage
#endif

bool inAnsiCodePage(QStringConverter::Encoding encoding)
{
#ifdef Q_OS_WIN
    return encoding == QStringConverter::System && GetACP() != CP_UTF8;
#else
    Q_UNUSED(encoding)
    return false;
#endif
}

// What a file's bytes say of their encoding, shown in pieces cut only beside
// the file's ASCII punctuation, where no character or word is cut.
struct Clues {
    explicit Clues(QStringConverter::Encoding encoding)
        : encoding(encoding)
        , ansiCodePage(inAnsiCodePage(encoding))
    {
#ifdef Q_OS_WIN
        // As in the code pages of East Asia.
        CPINFO info;
        doubleByte = ansiCodePage && GetCPInfo(GetACP(), &info) && info.MaxCharSize > 1;
#endif
    }

    void add(QByteArrayView bytes)
    {
        validUtf8 = validUtf8 && bytes.isValidUtf8();
#ifdef Q_OS_WIN
        wholeInAnsiCodePage
            = wholeInAnsiCodePage && (!ansiCodePage || AnsiCodePage::readsWhole(bytes));
#endif
        if (!doubleByte || !validUtf8)
            return;
        const auto at = [&](qsizetype i) {
            return i >= 0 && i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
        };
        const auto isTwoByteLead = [](unsigned char c) { return c >= 0xC2 && c <= 0xDF; };
        const auto isAsciiLetter
            = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const unsigned char c = at(i);
            beyondAscii = beyondAscii || c >= 0x80;
            longSequence = longSequence || c >= 0xE0;
            if (!isTwoByteLead(c))
                continue;
            // A letter of its own alphabet beside it: an ASCII letter, or a
            // two-byte character of the same block.
            const auto sameBlock = [&](unsigned char lead) {
                return isTwoByteLead(lead) && (lead & 0xFE) == (c & 0xFE);
            };
            const bool inWord = isAsciiLetter(at(i - 1)) || isAsciiLetter(at(i + 2))
                || ((at(i - 1) & 0xC0) == 0x80 && sameBlock(at(i - 2))) || sameBlock(at(i + 2));
            loneTwoByte = loneTwoByte || !inWord;
            ++i;
        }
    }

    // Valid UTF-8 that reads whole in a double-byte code page as well.
    bool readsTwoWays() const
    {
        return doubleByte && wholeInAnsiCodePage && validUtf8 && beyondAscii;
    }

    // The one rule by which the reader reads a file without a byte-order
    // mark, and the writer checks that what it wrote reads back. Where a
    // double-byte code page's text happens to be valid UTF-8, it holds lone
    // characters of two bytes; UTF-8 text has longer ones, or accented
    // letters inside words.
    bool readAsUtf8() const
    {
        return validUtf8 && !(readsTwoWays() && loneTwoByte && !longSequence);
    }

    // The texts as UTF-8, from the bytes they were read as: the file's 8-bit
    // code page, and where that is UTF-8, Windows-1252, as a file brought from
    // Windows is in. Lossy when a byte had no character.
    TextList decoded(const TextList &texts, bool asUtf8, bool &lossy) const
    {
        constexpr auto flags
            = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
        const bool asWindows1252 = !asUtf8 && isUtf8(encoding);
        QStringDecoder decoder(asUtf8 ? QStringConverter::Utf8 : encoding, flags);
        TextList result;
        TextList::Cursor cursor(texts);
        for (qsizetype row = 0; row < texts.size(); ++row) {
            const QByteArrayView bytes = cursor.next();
            QString text;
            if (asWindows1252) {
                text = Windows1252::decode(bytes);
                // A lead byte and a continuation byte, rare in Windows-1252
                // text: one that is partly UTF-8 is not plainly Windows-1252.
                for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
                    const auto c = static_cast<unsigned char>(bytes[i]);
                    lossy = lossy || (c >= 0xC2 && c <= 0xF4 && (bytes[i + 1] & 0xC0) == 0x80);
                }
#ifdef Q_OS_WIN
            } else if (!asUtf8 && ansiCodePage) {
                text = AnsiCodePage::decode(bytes);
                lossy = lossy || !AnsiCodePage::readsWhole(bytes);
#endif
            } else {
                text = decoder.decode(bytes);
            }
            result.appendUtf8(text.toUtf8());
        }
        lossy = lossy || decoder.hasError();
        return result;
    }

    const QStringConverter::Encoding encoding;
    const bool ansiCodePage;
    bool doubleByte = false;
    bool validUtf8 = true;
    bool wholeInAnsiCodePage = true;
    // Looked at in a double-byte code page only.
    bool beyondAscii = false;
    bool longSequence = false;
    bool loneTwoByte = false;
};

const char *findQuote(const char *from, const char *end)
{
    return static_cast<const char *>(std::memchr(from, '"', end - from));
}

// The file's fields one by one, read a piece at a time: a field ends at a
// comma or a line end, and blank lines between records are passed over.
// Fields come as the file's bytes, and every byte is shown to the clues.
class FieldReader {
public:
    FieldReader(QIODevice &device, Clues &clues)
        : m_device(device)
        , m_clues(clues)
    {
    }

    bool failed = false;
    // Text after a closing quote, or a quote that never closes.
    bool skippedText = false;
    // The last field ended at a comma: another follows on its line.
    bool lineGoesOn = false;

    // False when no field is left, as after a quote that never closes. The
    // value is valid until the next call.
    Q_ALWAYS_INLINE bool next(QByteArrayView &value)
    {
        const char *start, *quote, *terminator;
        bool doubledQuotes = false;
        // The bytes end in the NUL that QByteArray keeps after them, which
        // no test here takes for a blank, a quote or a terminator.
        for (;;) {
            start = m_at;
            while (static_cast<unsigned char>(*start) <= ' '
                && (*start == ' ' || (!lineGoesOn && (*start == '\r' || *start == '\n'))))
                ++start;
            quote = nullptr;
            terminator = start;
            if (*start == '"') {
                // The closing quote, past any doubled one.
                quote = findQuote(start + 1, m_end);
                while (quote && quote[1] == '"') {
                    doubledQuotes = true;
                    quote = findQuote(quote + 2, m_end);
                }
                terminator = quote ? quote + 1 : m_end;
            }
            // Most bytes are above the comma and are passed at a single look.
            while (static_cast<unsigned char>(*terminator) > ','
                || (terminator != m_end && *terminator != ',' && *terminator != '\r'
                    && *terminator != '\n'))
                ++terminator;
            // A field, or its CR LF, that may go on beyond the bytes read so
            // far is looked at again once as many bytes again are read,
            // which keeps a long one's looks few.
            if ((terminator != m_end && (*terminator != '\r' || terminator + 1 != m_end))
                || m_atEnd)
                break;
            readPiece();
        }
        if (terminator == m_end) {
            m_at = m_end;
            lineGoesOn = false;
            if (start == m_end || (*start == '"' && !quote)) {
                skippedText = skippedText || start != m_end;
                return false;
            }
        } else {
            m_at = terminator + 1 + (terminator[0] == '\r' && terminator[1] == '\n');
            lineGoesOn = *terminator == ',';
        }
        if (!quote) {
            while (terminator != start && terminator[-1] == ' ')
                --terminator;
            value = QByteArrayView(start, terminator);
            return true;
        }
        for (const char *c = quote + 1; c != terminator; ++c)
            skippedText = skippedText || *c != ' ';
        value = QByteArrayView(start + 1, quote);
        if (doubledQuotes) {
            m_unquoted = value.toByteArray().replace("\"\"", "\"");
            value = m_unquoted;
        }
        return true;
    }

    // The value last read, a long one leaving with the buffer instead of
    // being copied out of it.
    Q_DECL_COLD_FUNCTION QByteArray take(QByteArrayView value)
    {
        if (value.data() == m_unquoted.constData())
            return std::move(m_unquoted);
        m_clues.add(QByteArrayView(m_buffer.constData(), m_at));
        QByteArray text = std::exchange(m_buffer, QByteArray(m_at, m_end - m_at));
        std::memmove(text.data(), value.data(), value.size());
        text.truncate(value.size());
        m_at = m_buffer.constData();
        m_end = m_at + m_buffer.size();
        return text;
    }

private:
    // The bytes before the field being read are done with. Kept out of
    // next(), which is called for every field.
    Q_DECL_COLD_FUNCTION void readPiece()
    {
        const qsizetype done = m_at - m_buffer.constData();
        const qsizetype kept = m_buffer.size() - done;
        m_clues.add(QByteArrayView(m_buffer).first(done));
        std::memmove(m_buffer.data(), m_at, kept);
        const qsizetype wanted = qMax(PieceBytes, kept);
        m_buffer.resize(kept + wanted);
        const qint64 got = m_device.read(m_buffer.data() + kept, wanted);
        m_buffer.resize(kept + qMax<qint64>(got, 0));
        m_at = m_buffer.constData();
        m_end = m_at + m_buffer.size();
        m_atEnd = got <= 0;
        failed = got < 0;
        if (m_atEnd)
            m_clues.add(m_buffer);
    }

    QIODevice &m_device;
    Clues &m_clues;
    QByteArray m_buffer;
    // Where the field being read starts, and where the bytes read end.
    const char *m_at = m_buffer.constData();
    const char *m_end = m_at;
    QByteArray m_unquoted;
    bool m_atEnd = false;
};

// A count is a number; text that is none is known as such at a look, for a
// long line of it that QLocale takes its time over.
std::optional<double> countOf(QByteArrayView field)
{
    for (const char c : field) {
        if (!std::strchr("0123456789+-.eE \t\r\n\v\f", c) || c == '\0')
            return std::nullopt;
    }
    bool isNumber = false;
    const double count = QLocale::c().toDouble(QString::fromLatin1(field), &isNumber);
    if (!isNumber || !std::isfinite(count))
        return std::nullopt;
    return count;
}

ReadResult readFields(QIODevice &device, QStringConverter::Encoding encoding, bool marked)
{
    ReadResult result;
    Clues clues(encoding);
    FieldReader reader(device, clues);
    bool incomplete = false;
    QByteArrayView field;
    const auto keep = [&](TextList &texts) {
        if (field.size() > PieceBytes)
            texts.appendUtf8(reader.take(field));
        else
            texts.appendUtf8(field);
    };
    const auto passOverRestOfLine = [&] {
        while (reader.lineGoesOn) {
            incomplete = true;
            if (!reader.next(field))
                break;
        }
    };
    std::optional<double> count;
    if (reader.next(field)) {
        count = countOf(field);
        incomplete = !count;
    }
    // Fewer records than the count says: a file cut short.
    qint64 wanted = count ? recordsForCount(*count) : 0;
    for (; wanted > 0; --wanted) {
        if (reader.lineGoesOn)
            passOverRestOfLine();
        if (!reader.next(field) || !reader.next(field))
            break;
        keep(result.names);
        if (!reader.next(field))
            break;
        keep(result.urls);
    }
    incomplete = incomplete || wanted > 0;
    passOverRestOfLine();
    // Read to the end, so that how the records are decoded is judged on
    // the whole file.
    while (reader.next(field))
        incomplete = true;
    // A name whose URL is missing.
    if (result.names.size() > result.urls.size())
        result.names.removeAt(result.names.size() - 1);
    // Behind the mark, a byte that is not UTF-8 is lost wherever it stands.
    bool lossy = marked && !clues.validUtf8;
    const bool asUtf8 = marked || clues.readAsUtf8();
    if (!clues.validUtf8 || !asUtf8) {
        result.names = clues.decoded(result.names, asUtf8, lossy);
        result.urls = clues.decoded(result.urls, asUtf8, lossy);
    }
    if (reader.failed)
        result.status = ReadStatus::Unreadable;
    else if (incomplete || lossy || reader.skippedText)
        result.status = ReadStatus::Incomplete;
    else if (!marked && asUtf8 && clues.readsTwoWays())
        result.status = ReadStatus::Utf8NotDoubleByte;
    return result;
}

} // namespace

bool isUtf8(QStringConverter::Encoding encoding)
{
    // The system's 8-bit encoding is UTF-8 to Qt but where it is Windows' ANSI
    // code page.
    return encoding == QStringConverter::Utf8
        || (encoding == QStringConverter::System && !inAnsiCodePage(encoding));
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

ReadResult read(QIODevice &device, QStringConverter::Encoding encoding)
{
    const QByteArray start = device.peek(Utf8Mark.size());
    const bool littleEndian = start.startsWith("\xFF\xFE");
    if (!littleEndian && !start.startsWith("\xFE\xFF")) {
        const bool marked = start == Utf8Mark;
        if (marked)
            device.skip(Utf8Mark.size());
        return readFields(device, encoding, marked);
    }
    // Rare, and read whole into the UTF-8 it is saved in.
    QByteArray bytes;
    while (!device.atEnd()) {
        const QByteArray piece = device.read(PieceBytes);
        if (piece.isEmpty())
            return { {}, {}, ReadStatus::Unreadable };
        bytes += piece;
    }
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
        QStringConverter::Flag::Stateless);
    QByteArray utf8 = QString(decoder.decode(bytes)).toUtf8();
    QBuffer buffer(&utf8);
    buffer.open(QIODevice::ReadOnly);
    ReadResult result = readFields(buffer, QStringConverter::Utf8, true);
    if (result.status == ReadStatus::Complete)
        result.status = decoder.hasError() ? ReadStatus::Incomplete : ReadStatus::FromUtf16;
    return result;
}

WriteStatus write(
    QIODevice &device, const TextList &names, const TextList &urls, const WriteOptions &options)
{
    // The lists hold their texts as UTF-8, which every encoding here writes
    // ASCII in: so written, they go out as they are.
    const bool asTheyAre = isUtf8(options.encoding) || (names.isAscii() && urls.isAscii());
    QStringEncoder encoder(options.encoding);
    Clues clues(options.encoding);
    bool lost = false;
    bool failed = false;
    // Parts cut nowhere but beside a quote or the line's punctuation, which
    // keeps characters whole for the encoder and the clues. Qt's encoder
    // tells of what it cannot write in every encoding but Windows' ANSI code
    // page, which is asked on its own.
    const auto send = [&](QByteArrayView bytes) {
        QByteArray encodedBytes;
        if (!asTheyAre && !failed) {
            const QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
            if (inAnsiCodePage(options.encoding)) {
                const std::optional<QByteArray> exact = AnsiCodePage::encodeExactly(text);
                lost = !exact;
                encodedBytes = exact.value_or(QByteArray());
            } else
#endif
            {
                encodedBytes = encoder.encode(text);
                lost = encoder.hasError();
            }
            clues.add(encodedBytes);
            bytes = encodedBytes;
        }
        failed = failed || lost || device.write(bytes.data(), bytes.size()) != bytes.size();
    };
    // Parts gather in a piece, since each write is a call into the system;
    // one longer than a piece goes out as it is, not through a copy of it.
    QByteArray piece(WritePieceBytes, Qt::Uninitialized);
    char *const first = piece.data();
    char *at = first;
    const auto put = [&](QByteArrayView bytes) {
        if (bytes.size() > first + WritePieceBytes - at) {
            send(QByteArrayView(first, at));
            at = first;
        }
        if (bytes.size() > WritePieceBytes) {
            send(bytes);
        } else {
            std::memcpy(at, bytes.data(), bytes.size());
            at += bytes.size();
        }
    };
    const auto number = [&](qsizetype value) {
        char digits[24];
        put(QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
    };
    const auto putText = [&](QByteArrayView text) {
        while (!text.isEmpty()) {
            const char *quote = findQuote(text.data(), text.data() + text.size());
            const qsizetype through = quote ? quote - text.data() + 1 : text.size();
            put(text.first(through));
            if (quote)
                put("\"");
            text = text.sliced(through);
        }
    };

    if (options.byteOrderMark)
        put(Utf8Mark);
    number(names.size());
    put("\r\n");
    TextList::Cursor nameCursor(names);
    TextList::Cursor urlCursor(urls);
    for (qsizetype i = 0; i < names.size() && !failed; ++i) {
        number(i + 1);
        put(",\"");
        putText(nameCursor.next());
        put("\",\"");
        putText(urlCursor.next());
        put("\"\r\n");
    }
    send(QByteArrayView(first, at));
    if (lost)
        return WriteStatus::NotRepresentable;
    if (failed)
        return WriteStatus::DeviceFailed;
    // Code-page bytes that would read back as other text, as those that are
    // also valid UTF-8 may.
    if (!asTheyAre && (clues.readAsUtf8() || !clues.wholeInAnsiCodePage))
        return WriteStatus::NotRepresentable;
    return WriteStatus::Written;
}

} // namespace LinkFileFormat
