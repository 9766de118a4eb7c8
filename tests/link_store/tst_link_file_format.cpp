/*
 * Pins down the link file format from both sides: a count line, then one record per line with a
 * position, a name and a URL. The reading tests feed raw bytes to LinkFileFormat::read() and
 * compare names, URLs and a status that tells a plain load from a doubtful one. The writing tests
 * compare exact bytes, and the round trips join the two. Further tests cut the input at every
 * place and put broken UTF-8 far into a file, since one bad byte there changes how the whole file
 * is decoded. The last ones check the Windows-1252 table by itself.
 */
#include "link_store/link_file_format.h"
#include "link_store/windows_1252.h"
#include "listed_texts.h"
#include "piecemeal_buffer.h"
#include "skip.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QTest>

#include <utility>

using LinkFileFormat::ReadStatus;

// Lets the status be a column type in the data tables. The macro has to stand at global scope, so
// it comes before the unnamed namespace.
Q_DECLARE_METATYPE(LinkFileFormat::ReadStatus)

namespace {

// Reads from memory with UTF-8 as the given encoding. The rows show that a byte-order mark, or
// bytes that are not UTF-8, can still lead to another one.
LinkFileFormat::ReadResult readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LinkFileFormat::read(buffer, QStringConverter::Utf8);
}

QByteArray writeLists(const QStringList &names, const QStringList &urls)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ListedTexts nameColumn(names);
    const ListedTexts urlColumn(urls);
    const LinkFileFormat::WriteStatus status
        = LinkFileFormat::write(buffer, nameColumn, urlColumn, { QStringConverter::Utf8, false });
    // On a mismatch QCOMPARE leaves the enclosing function with a bare return, which a function
    // returning QByteArray does not allow. The lambda takes that return, so a failure is recorded
    // and the bytes are still handed back.
    [&] { QCOMPARE(status, LinkFileFormat::WriteStatus::Written); }();
    return buffer.data();
}

// As Notepad saves "Unicode": its mark, then each character in two bytes.
QByteArray utf16LittleEndian(QStringView text)
{
    // Copies the 16-bit units as they lie in memory, so the result is little-endian only on a
    // little-endian machine. The size counts units, hence the doubling.
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The texts are taken as UTF-8, so "\xCE\xB1" gives the single character α.
QStringList list(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

} // namespace

// Qt Test runs a slot whose name ends in _data before its namesake, which then runs once for each
// row. A slot without such a partner runs once.
class TestLinkFileFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void recordsForCount_data();
    void recordsForCount();
    void roundTripsAnyText_data();
    void roundTripsAnyText();
    void readsAcrossChunkBoundaries();
    void readsAlikeInAnyPieces_data();
    void readsAlikeInAnyPieces();
    void readsWindows1252WhereverTheUtf8Breaks_data();
    void readsWindows1252WhereverTheUtf8Breaks();
    void readsWindows1252InALongText();
    void windows1252_data();
    void windows1252();
    void windows1252AgreesWithIcu();
};

void TestLinkFileFormat::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<ReadStatus>("status");

    const auto complete = ReadStatus::Complete;
    QTest::newRow("worked example") << QByteArray("1\r\n1,\"abc\",\"xyz\"\r\n") << list({ "abc" })
                                    << list({ "xyz" }) << complete;
    QTest::newRow("empty list") << QByteArray("0\r\n") << QStringList() << QStringList()
                                << complete;
    QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList() << complete;
    QTest::newRow("blank lines only")
        << QByteArray("  \r\n\r\n") << QStringList() << QStringList() << complete;
    // The open quote takes in the rest of the file, so there is neither a count nor a record.
    QTest::newRow("count never closes its quote")
        << QByteArray("\"1\r\n1,\"a\",\"x\"\r\n") << QStringList() << QStringList()
        << ReadStatus::Incomplete;
    QTest::newRow("count above the records")
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n") << list({ "a", "b" })
        << list({ "x", "y" }) << ReadStatus::Incomplete;
    // The count limits what is kept. The third record is left out, and its presence is what makes
    // the status Incomplete.
    QTest::newRow("count below the records")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n")
        << list({ "a", "b" }) << list({ "x", "y" }) << ReadStatus::Incomplete;
    QTest::newRow("zero count with records")
        << QByteArray("0\r\n1,\"a\",\"x\"\r\n") << QStringList() << QStringList()
        << ReadStatus::Incomplete;
    QTest::newRow("negative count") << QByteArray("-4\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                    << QStringList() << ReadStatus::Incomplete;
    QTest::newRow("count not a number") << QByteArray("two\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                        << QStringList() << ReadStatus::Incomplete;
    // Qt's conversion from text to double accepts "inf", so an infinite count has to be turned
    // away explicitly or it would admit any number of records.
    QTest::newRow("count infinite") << QByteArray("inf\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                    << QStringList() << ReadStatus::Incomplete;
    QTest::newRow("fractional count rounds the bound half to even")
        << QByteArray("2.5\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n")
        << list({ "a", "b" }) << list({ "x", "y" }) << ReadStatus::Incomplete;
    QTest::newRow("count beyond 16 bits")
        << QByteArray("16385\r\n1,\"a\",\"x\"\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    // The count is only an upper limit: the one record present is still returned, so the count
    // must not decide how much memory is taken.
    QTest::newRow("count far beyond the file")
        << QByteArray("1000000000000000\r\n1,\"a\",\"x\"\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("count with spaces around it")
        << QByteArray("  1  \r\n1,\"a\",\"x\"\r\n") << list({ "a" }) << list({ "x" }) << complete;
    QTest::newRow("commas inside texts")
        << QByteArray("1\r\n1,\"a, b\",\"http://x/?a=1,2\"\r\n") << list({ "a, b" })
        << list({ "http://x/?a=1,2" }) << complete;
    // Inside quotes, two quotes stand for one. The URL's four quotes are the opening one, a
    // doubled one and the closing one, which leaves a single quote as text.
    QTest::newRow("doubled quotes inside texts")
        << QByteArray("1\r\n1,\"say \"\"hi\"\"\",\"\"\"\"\r\n") << list({ "say \"hi\"" })
        << list({ "\"" }) << complete;
    // The quote after ab is not doubled, so it closes the name. The c" up to the comma is skipped,
    // and the URL is still found in its place.
    QTest::newRow("a lone quote still ends the field")
        << QByteArray("1\r\n1,\"ab\"c\",\"xyz\"\r\n") << list({ "ab" }) << list({ "xyz" })
        << ReadStatus::Incomplete;
    QTest::newRow("empty quoted texts")
        << QByteArray("1\r\n1,\"\",\"\"\r\n") << list({ "" }) << list({ "" }) << complete;
    // Positions are neither checked nor used for sorting; the records keep their order in the
    // file, and the load still counts as Complete.
    QTest::newRow("wrong, repeated and out-of-order positions")
        << QByteArray("3\r\n7,\"a\",\"x\"\r\n7,\"b\",\"y\"\r\n-2,\"c\",\"z\"\r\n")
        << list({ "a", "b", "c" }) << list({ "x", "y", "z" }) << complete;
    // Only unquoted texts are trimmed. Outer spaces inside quotes survive, as the round trips
    // show.
    QTest::newRow("unquoted texts lose their outer spaces")
        << QByteArray("1\r\n1,  plain name  , www.example.com \r\n") << list({ "plain name" })
        << list({ "www.example.com" }) << complete;
    QTest::newRow("text after a closing quote is skipped, and tells")
        << QByteArray("1\r\n1,\"a\" junk,\"x\"junk\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    // No line end follows the tail, so text after a closing quote must also be noticed when the
    // file simply ends.
    QTest::newRow("text after the closing quote of the last URL")
        << QByteArray("2\r\n1,\"A\",\"x\"\r\n2,\"B\",\"url\"tail") << list({ "A", "B" })
        << list({ "x", "url" }) << ReadStatus::Incomplete;
    QTest::newRow("text after a quoted count")
        << QByteArray("\"1\"x\r\n1,\"a\",\"x\"\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("spaces after a closing quote are no text")
        << QByteArray("1\r\n1,\"a\"  ,\"x\" \r\n") << list({ "a" }) << list({ "x" }) << complete;
    // If the extra field were not passed over, it would be taken as the next record's position,
    // and each later field would land one place off.
    QTest::newRow("an extra quoted field is passed over, not shifted into the next record")
        << QByteArray("2\r\n1,\"a\",\"x\",\"extra\"\r\n2,\"b\",\"y\"\r\n") << list({ "a", "b" })
        << list({ "x", "y" }) << ReadStatus::Incomplete;
    QTest::newRow("several unquoted extra fields")
        << QByteArray("2\r\n1,\"a\",\"x\",3,four, five \r\n2,\"b\",\"y\"\r\n") << list({ "a", "b" })
        << list({ "x", "y" }) << ReadStatus::Incomplete;
    // The line break lies inside quotes, so it does not end the record; skipping to the next line
    // break alone would resume in the middle of the field.
    QTest::newRow("an extra field holding a line break")
        << QByteArray("2\r\n1,\"a\",\"x\",\"two\r\nlines\"\r\n2,\"b\",\"y\"\r\n")
        << list({ "a", "b" }) << list({ "x", "y" }) << ReadStatus::Incomplete;
    // Covers both places where an empty extra field can end: at a line end, and at the end of the
    // file.
    QTest::newRow("a comma after the URL is an empty extra field")
        << QByteArray("2\r\n1,\"a\",\"x\",\r\n2,\"b\",\"y\",") << list({ "a", "b" })
        << list({ "x", "y" }) << ReadStatus::Incomplete;
    QTest::newRow("extra fields on the count line")
        << QByteArray("1,\"a\"\r\n1,\"a\",\"x\"\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    // The first record was whole before the open quote began and is kept. The second is swallowed
    // by the extra field.
    QTest::newRow("an extra field whose quote never closes")
        << QByteArray("2\r\n1,\"a\",\"x\",\"open\r\n2,b,y\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("the last record's extra field before more records than the count")
        << QByteArray("1\r\n1,\"a\",\"x\",\"e\"\r\n2,\"b\",\"y\"\r\n") << list({ "a" })
        << list({ "x" }) << ReadStatus::Incomplete;
    QTest::newRow("lone LF line ends") << QByteArray("2\n1,\"a\",\"x\"\n2,\"b\",\"y\"\n")
                                       << list({ "a", "b" }) << list({ "x", "y" }) << complete;
    QTest::newRow("lone CR line ends") << QByteArray("2\r1,\"a\",\"x\"\r2,\"b\",\"y\"\r")
                                       << list({ "a", "b" }) << list({ "x", "y" }) << complete;
    QTest::newRow("blank lines between records")
        << QByteArray("2\r\n\r\n1,\"a\",\"x\"\r\n\n\r\n2,\"b\",\"y\"\r\n\r\n") << list({ "a", "b" })
        << list({ "x", "y" }) << complete;
    QTest::newRow("no line end after the last record")
        << QByteArray("1\r\n1,\"a\",\"x\"") << list({ "a" }) << list({ "x" }) << complete;
    QTest::newRow("line break inside quotes belongs to the text")
        << QByteArray("1\r\n1,\"two\r\nlines\",\"x\"\r\n") << list({ "two\r\nlines" })
        << list({ "x" }) << complete;
    // A record counts only once its URL has been found. Dropping the name as well keeps both lists
    // the same length, so that one index serves for both.
    QTest::newRow("record with a name and no URL is dropped")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\"") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("record with only its position")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("quote that never closes")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b,\"y\r\n") << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
    // so the 1 of the count would become part of it.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                         "1\r\n1,\"\xCE\xB1\",\"x\"\r\n")
                                           << list({ "\xCE\xB1" }) << list({ "x" }) << complete;
    QTest::newRow("UTF-8 without a byte-order mark")
        << QByteArray("1\r\n1,\"Caf\xC3\xA9\",\"x\"\r\n") << list({ "Caf\xC3\xA9" })
        << list({ "x" }) << complete;
    // None of these bytes forms a UTF-8 sequence, so the file is plainly Windows-1252 and
    // Complete: 0x80 is the euro sign, 0x93 and 0x94 are curly quotes, 0x85 is the ellipsis.
    QTest::newRow("Windows-1252 from a Windows system")
        << QByteArray("2\r\n1,\"Caf\xE9\",\"x\"\r\n2,\"\x80 \x93quoted\x94 \x85\",\"y\"\r\n")
        << QStringList { QStringLiteral(u"Café"), QStringLiteral(u"€ “quoted” …") }
        << list({ "x", "y" }) << complete;
    // The five bytes without a character become the code points of the same number, so none is
    // lost. 0xFF is an ordinary ÿ.
    QTest::newRow("Windows-1252's undefined bytes are kept as control characters")
        << QByteArray("1\r\n1,\"\x81\x8D\x8F\x90\x9D\xFF\",\"x\"\r\n")
        << QStringList { QStringLiteral(u"\u0081\u008D\u008F\u0090\u009D\u00FF") } << list({ "x" })
        << complete;
    // The lone E9 in the second record makes the whole file Windows-1252, so C3 A9 in the first
    // reads as two characters. As those bytes could also have been an é in UTF-8, the status is
    // Incomplete.
    QTest::newRow("broken UTF-8 after whole UTF-8: Windows-1252, not plainly")
        << QByteArray("2\r\n1,\"\xC3\xA9\",\"x\"\r\n2,\"\xE9\",\"y\"\r\n")
        << QStringList { QStringLiteral(u"Ã©"), QStringLiteral(u"é") } << list({ "x", "y" })
        << ReadStatus::Incomplete;
    // The mark settles the encoding, so there is no falling back to Windows-1252: the bad byte
    // becomes U+FFFD, and the status tells of it.
    QTest::newRow("broken UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "1\r\n1,\"Caf\xE9\",\"x\"\r\n")
        << list({ "Caf\xEF\xBF\xBD" }) << list({ "x" }) << ReadStatus::Incomplete;
    // The position appears in neither list, yet a bad byte in it must still show in the status.
    QTest::newRow("a byte that is not UTF-8 in a position after a byte-order mark") << QByteArray(
        "\xEF\xBB\xBF"
        "1\r\n\x80,\"a\",\"b\"\r\n") << list({ "a" }) << list({ "b" }) << ReadStatus::Incomplete;
    const QByteArray utf16 = utf16LittleEndian(u"1\r\n1,\"\u03B1\",x\r\n");
    // Swapping the two bytes of each unit also turns the mark FF FE into FE FF, so this row
    // announces its own byte order.
    QByteArray utf16BigEndian = utf16;
    for (qsizetype i = 0; i + 1 < utf16BigEndian.size(); i += 2)
        std::swap(utf16BigEndian[i], utf16BigEndian[i + 1]);
    QTest::newRow("UTF-16 little-endian, as its mark says")
        << utf16 << list({ "\xCE\xB1" }) << list({ "x" }) << ReadStatus::FromUtf16;
    QTest::newRow("UTF-16 big-endian, as its mark says")
        << utf16BigEndian << list({ "\xCE\xB1" }) << list({ "x" }) << ReadStatus::FromUtf16;
    // Only half of the final line feed is missing and both texts are whole, but Incomplete takes
    // precedence over FromUtf16.
    QTest::newRow("UTF-16 cut in the middle of a character")
        << utf16LittleEndian(u"1\r\n1,a,x\r\n").chopped(1) << list({ "a" }) << list({ "x" })
        << ReadStatus::Incomplete;
    QTest::newRow("damage that stops the load outranks the encoding")
        << QByteArray("\xEF\xBB\xBF"
                      "2\r\n1,\"Caf\xE9\",\"x\"\r\n2,\"b\"")
        << list({ "Caf\xEF\xBF\xBD" }) << list({ "x" }) << ReadStatus::Incomplete;
}

void TestLinkFileFormat::reads()
{
    QFETCH(QByteArray, bytes);
    const LinkFileFormat::ReadResult result = readBytes(bytes);
    QTEST(result.names.toStringList(), "names");
    QTEST(result.urls.toStringList(), "urls");
    QTEST(result.status, "status");
}

void TestLinkFileFormat::writes_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("worked example")
        << list({ "abc" }) << list({ "xyz" }) << QByteArray("1\r\n1,\"abc\",\"xyz\"\r\n");
    QTest::newRow("empty list") << QStringList() << QStringList() << QByteArray("0\r\n");
    QTest::newRow("positions count from one")
        << list({ "a", "b", "c" }) << list({ "x", "y", "z" })
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");
    // Mirrors the reading rule: each quote inside a text is written twice, while commas need
    // nothing as the text is quoted.
    QTest::newRow("quotes are doubled, commas kept")
        << list({ "say \"hi\", then" }) << list({ "\"" })
        << QByteArray("1\r\n1,\"say \"\"hi\"\", then\",\"\"\"\"\r\n");
    // The second name has no URL, so an empty quoted text is written for it and the record keeps
    // its full set of fields.
    QTest::newRow("count comes from the names") << list(
        { "a", "b" }) << list({ "x" }) << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"\"\r\n");
}

void TestLinkFileFormat::writes()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, urls);
    QTEST(writeLists(names, urls), "bytes");
}

void TestLinkFileFormat::recordsForCount_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<qint64>("records");

    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("negative") << -3.0 << qint64(0);
    QTest::newRow("one") << 1.0 << qint64(1);
    QTest::newRow("16384") << 16384.0 << qint64(16384);
    // With that bound, 16384 gives 32766 and 16385 gives 32768, the first value past a signed
    // 16-bit number. Both counts must come through unchanged.
    QTest::newRow("16385") << 16385.0 << qint64(16385);
    QTest::newRow("one million") << 1e6 << qint64(1000000);
    QTest::newRow("0.75: bound -0.5 rounds to 0") << 0.75 << qint64(1);
    QTest::newRow("0.7: bound -0.6 rounds to -1") << 0.7 << qint64(0);
    QTest::newRow("1.75: bound 1.5 rounds to 2") << 1.75 << qint64(2);
    QTest::newRow("2.25: bound 2.5 rounds to 2") << 2.25 << qint64(2);
    // A count too large for 64 bits is held at half the largest value, which can still be doubled
    // without overflow.
    QTest::newRow("beyond 64 bits") << 1e300 << std::numeric_limits<qint64>::max() / 2;
}

void TestLinkFileFormat::recordsForCount()
{
    QFETCH(double, count);
    QTEST(LinkFileFormat::recordsForCount(count), "records");
}

void TestLinkFileFormat::roundTripsAnyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("https://example.com/a?b=c&d=e#f");
    // Spaces survive only because the writer puts quotes round the text; unquoted, they would be
    // trimmed away on reading.
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("outer spaces") << QStringLiteral("  padded  ");
    QTest::newRow("commas") << QStringLiteral(",a,,b,");
    QTest::newRow("quotes") << QStringLiteral("\"\"quoted\" \"");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd");
    QTest::newRow("empty") << QString();
    QTest::newRow("beyond Latin-1") << QStringLiteral(u"日本語 Ελληνικά 😀");
    // Longer than the reader's block: gathered piece by piece, then handed
    // to the list whole.
    QTest::newRow("longer than a read") << QString(200000, u'u');
    // Puts a quote and multi-byte characters at both ends of the long text, so doubling and
    // decoding must still work when the text is gathered from several reads.
    QTest::newRow("long, with quotes and more")
        << (QStringLiteral(u"\"ä\",") + QString(150000, u'q') + QStringLiteral(u"\"€"));
}

void TestLinkFileFormat::roundTripsAnyText()
{
    QFETCH(QString, text);
    // The text is tried as a name in the first record and as a URL in the second. Its plain
    // neighbours would show it if a field ended too early or ran on.
    const QStringList names = { text, QStringLiteral("after") };
    const QStringList urls = { QStringLiteral("before"), text };
    const LinkFileFormat::ReadResult result = readBytes(writeLists(names, urls));
    QCOMPARE(result.names.toStringList(), names);
    QCOMPARE(result.urls.toStringList(), urls);
    QCOMPARE(result.status, ReadStatus::Complete);
}

void TestLinkFileFormat::readsAcrossChunkBoundaries()
{
    // Texts long enough, and multi-byte, so that fields, quotes, CR LF pairs
    // and UTF-8 sequences fall across the reader's blocks.
    QStringList names;
    QStringList urls;
    for (int i = 0; i < 3000; ++i) {
        // The repeat counts run from 1 to 7 here and from 1 to 5 for the URLs, so record lengths
        // keep changing and block ends fall at many different places within a record.
        names.append(QStringLiteral("näme \"%1\" ").arg(i).repeated(1 + i % 7));
        urls.append(QStringLiteral("https://example.com/%1/€").arg(i).repeated(1 + i % 5));
    }
    const QByteArray bytes = writeLists(names, urls);
    // Makes sure that the input really spans more than four blocks of 64 KiB, as a smaller one
    // would test little.
    QVERIFY(bytes.size() > 4 * 64 * 1024);
    const LinkFileFormat::ReadResult result = readBytes(bytes);
    QCOMPARE(result.names.toStringList(), names);
    QCOMPARE(result.urls.toStringList(), urls);
    QCOMPARE(result.status, ReadStatus::Complete);
}

void TestLinkFileFormat::readsAlikeInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<ReadStatus>("status");

    // After a byte-order mark a broken UTF-8 sequence is one replacement
    // character per byte, however the reads cut it, and the character after
    // it is never lost; without one the whole file reads as Windows-1252.
    // Read as Windows-1252, a broken sequence still looks like UTF-8 where a
    // lead byte has a continuation byte after it.
    struct Broken {
        // Each entry holds one damaged file and both ways of reading it: as UTF-8 after a mark,
        // and as Windows-1252 without one.
        const char *name;
        QByteArray bytes;
        QStringList namesAsUtf8;
        QStringList namesAsWindows1252;
        QStringList urlsAsUtf8;
        QStringList urlsAsWindows1252;
        // Set to Complete only for the lead byte before a quote. There C3 has no continuation byte
        // after it, so nothing in the file looks like UTF-8. In the other entries a pair such as
        // E2 82 does.
        ReadStatus asWindows1252 = ReadStatus::Incomplete;
    };
    const Broken broken[] = {
        { "lead byte before a closing quote", "1\r\n1,\"Caf\xC3\",\"x\"\r\n",
            list({ "Caf\xEF\xBF\xBD" }), { QStringLiteral(u"CafÃ") }, list({ "x" }), list({ "x" }),
            ReadStatus::Complete },
        { "three-byte sequence broken before a comma", "1\r\n1,ab\xE2\x82,x\r\n",
            list({ "ab\xEF\xBF\xBD\xEF\xBF\xBD" }), { QStringLiteral(u"abâ‚") }, list({ "x" }),
            list({ "x" }) },
        { "four-byte sequence broken before a line end",
            "2\r\n1,\"a\",x\xF0\x9F\x98\r\n2,\"b\",\"y\"\r\n", list({ "a", "b" }),
            list({ "a", "b" }), list({ "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "y" }),
            { QStringLiteral(u"xðŸ˜"), QStringLiteral(u"y") } },
        { "broken sequence at the end of the file", "1\r\n1,a,x\xE2\x82", list({ "a" }),
            list({ "a" }), list({ "x\xEF\xBF\xBD\xEF\xBF\xBD" }), { QStringLiteral(u"xâ‚") } },
    };
    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    // One entry makes two rows. After the mark the status is always Incomplete, since a
    // replacement character stands for lost data.
    for (const Broken &row : broken) {
        QTest::addRow("%s, after a byte-order mark", row.name)
            << byteOrderMark + row.bytes << row.namesAsUtf8 << row.urlsAsUtf8
            << ReadStatus::Incomplete;
        QTest::addRow("%s, without one", row.name)
            << row.bytes << row.namesAsWindows1252 << row.urlsAsWindows1252 << row.asWindows1252;
    }
    // E2 82 lacks its third byte, and C3 begins a new sequence. A decoder that took C3 as part of
    // the broken one would lose the é.
    QTest::newRow("broken sequence before a whole character, after a byte-order mark")
        << byteOrderMark + "1\r\n1,\"\xE2\x82\xC3\xA9\",\"x\"\r\n"
        << list({ "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9" }) << list({ "x" }) << ReadStatus::Incomplete;
    QTest::newRow("broken sequence before a whole character, without one")
        << QByteArray("1\r\n1,\"\xE2\x82\xC3\xA9\",\"x\"\r\n")
        << QStringList { QStringLiteral(u"â‚Ã©") } << list({ "x" }) << ReadStatus::Incomplete;
    // The count is 1, so the second record is not returned, but its E9 still decides the encoding:
    // the first name reads as Ã© and not as é.
    QTest::newRow("broken beyond where reading stops, judged on the whole file")
        << QByteArray("1\r\n1,\"\xC3\xA9\",\"x\"\r\n2,\"Caf\xE9\",\"y\"\r\n")
        << QStringList { QStringLiteral(u"Ã©") } << list({ "x" }) << ReadStatus::Incomplete;
    QTest::newRow("whole characters of every length")
        << QByteArray("1\r\n1,\"\xCE\xB1\xE6\x97\xA5\",\"\xF0\x9F\x98\x80\"\r\n")
        << list({ "\xCE\xB1\xE6\x97\xA5" }) << list({ "\xF0\x9F\x98\x80" }) << ReadStatus::Complete;
    // A cut can fall between doubled quotes, between CR and LF, or inside the mark. After the
    // first quote the reader cannot tell a closing quote from a doubled one until it has the next
    // byte.
    QTest::newRow("byte-order mark, doubled quotes and CR LF")
        << byteOrderMark + "2\r\n1,\"a\"\"b\",\"x\"\r\n2,\"\",\"\"\"\"\r\n"
        << list({ "a\"b", "" }) << list({ "x", "\"" }) << ReadStatus::Complete;
}

void TestLinkFileFormat::readsAlikeInAnyPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QStringList, urls);
    QFETCH(ReadStatus, status);
    // Runs from single bytes up to the whole file in one piece, so each place in the file is a cut
    // for at least one size short of the last.
    for (qint64 pieceBytes = 1; pieceBytes <= bytes.size(); ++pieceBytes) {
        PiecemealBuffer device(pieceBytes);
        device.setData(bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const LinkFileFormat::ReadResult result
            = LinkFileFormat::read(device, QStringConverter::Utf8);
        // Names and URLs go into one arg() call, which replaces both markers in a single pass, so
        // a percent sign with a digit in a name is not taken for a marker.
        const QString got = QStringLiteral("in pieces of %1 bytes: names %2, URLs %3")
                                .arg(pieceBytes)
                                .arg(result.names.toStringList().join(u'|'),
                                    result.urls.toStringList().join(u'|'));
        QVERIFY2(result.names.toStringList() == names && result.urls.toStringList() == urls,
            qPrintable(got));
        QCOMPARE(result.status, status);
    }
}

void TestLinkFileFormat::readsWindows1252WhereverTheUtf8Breaks_data()
{
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<QString>("fillerName");
    QTest::addColumn<ReadStatus>("status");

    QTest::newRow("plain text before it")
        << QByteArray("name") << QStringLiteral(u"name") << ReadStatus::Complete;
    // C3 A4 is ä in UTF-8 but reads as Ã¤ in Windows-1252. Having looked like UTF-8 makes the
    // result Incomplete, while the plain filler leaves no such doubt.
    QTest::newRow("UTF-8 before it")
        << QByteArray("n\xC3\xA4me") << QStringLiteral(u"nÃ¤me") << ReadStatus::Incomplete;
}

void TestLinkFileFormat::readsWindows1252WhereverTheUtf8Breaks()
{
    QFETCH(QByteArray, filler);
    QFETCH(QString, fillerName);
    // Enough records that the one broken byte comes several reads after the first.
    constexpr int Records = 20000;
    // The count includes the extra record that holds the broken byte. With the plain filler the
    // file comes to about 349000 bytes, so that byte lies well past the fourth block of 64 KiB.
    QByteArray bytes = QByteArray::number(Records + 1) + "\r\n";
    for (int i = 1; i <= Records; ++i)
        bytes += QByteArray::number(i) + ",\"" + filler + "\",\"u\"\r\n";
    bytes += QByteArray::number(Records + 1) + ",\"Caf\xE9\",\"u\"\r\n";
    QVERIFY(bytes.size() > 4 * 64 * 1024);

    const LinkFileFormat::ReadResult result = readBytes(bytes);
    QTEST(result.status, "status");
    QCOMPARE(result.names.size(), Records + 1);
    // The first record was read long before the broken byte turned up, and it must come out as
    // Windows-1252 all the same. A switch made only from that byte onwards would leave this name
    // as UTF-8.
    QCOMPARE(result.names.at(0), fillerName);
    QCOMPARE(result.names.at(Records - 1), fillerName);
    QCOMPARE(result.names.at(result.names.size() - 1), QStringLiteral(u"Café"));
}

void TestLinkFileFormat::readsWindows1252InALongText()
{
    // A text longer than a read leaves the reader whole, its bytes judged
    // with the rest: the one byte that is not UTF-8 makes it all Windows-1252.
    const QByteArray name = QByteArray(100000, 'a') + "\xE9";
    // The second record shows that reading goes on at the right place after the long text.
    const LinkFileFormat::ReadResult result
        = readBytes("2\r\n1,\"" + name + "\",\"x\"\r\n2,\"b\",\"y\"\r\n");
    QCOMPARE(result.names.toStringList(),
        (QStringList { QString(100000, u'a') + QStringLiteral(u"é"), QStringLiteral("b") }));
    QCOMPARE(
        result.urls.toStringList(), (QStringList { QStringLiteral("x"), QStringLiteral("y") }));
    QCOMPARE(result.status, ReadStatus::Complete);
}

void TestLinkFileFormat::windows1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("Az 09,\"") << QStringLiteral(u"Az 09,\"");
    // Bytes 0x80 to 0x9F are where Windows-1252 differs from Latin-1, so these two are the ends of
    // that range. The next row takes the neighbours 0x7F and 0xA0, which keep their own numbers.
    QTest::newRow("first and last of the table")
        << QByteArray("\x80\x9F") << QStringLiteral(u"\u20AC\u0178");
    QTest::newRow("either side of the table")
        << QByteArray("\x7F\xA0") << QStringLiteral(u"\u007F\u00A0");
    QTest::newRow("Latin-1 above it") << QByteArray("\xE9\xFF") << QStringLiteral(u"éÿ");
    QTest::newRow("typographic characters")
        << QByteArray("\x82\x84\x8A\x8C\x91\x96\x97\x99\x9A\x9C\x9E")
        << QStringLiteral(u"‚„ŠŒ‘–—™šœž");
}

void TestLinkFileFormat::windows1252()
{
    QFETCH(QByteArray, bytes);
    QTEST(Windows1252::decode(bytes), "text");
}

void TestLinkFileFormat::windows1252AgreesWithIcu()
{
    QStringDecoder icu("windows-1252");
    // Qt finds this encoding by name only with ICU's help, so without it there is nothing to
    // compare with.
    if (!icu.isValid())
        TOVRANE_SKIP("Qt was built without ICU");
    // The counter is an int because a char could not reach 256, and the loop would not end.
    for (int value = 0; value < 256; ++value) {
        // Windows-1252 defines no character for these five, so decoders may differ on them. The
        // rows of reads_data() fix what is expected here.
        if (value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D)
            continue;
        const QByteArray byte(1, char(value));
        // One decoder serves for all the bytes, as a single-byte encoding carries nothing over
        // from one call to the next.
        QCOMPARE(Windows1252::decode(byte), QString(icu.decode(byte)));
    }
}

// The test class is declared in a source file, so its moc output has to be included below for the
// slots to be found.
QTEST_GUILESS_MAIN(TestLinkFileFormat)
#include "tst_link_file_format.moc"
