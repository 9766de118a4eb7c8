#include "link_store/link_file_format.h"
#include "piecemeal_buffer.h"
#include "string_list_column.h"

#include <QBuffer>
#include <QTest>

using LinkFileFormat::ReadStatus;

Q_DECLARE_METATYPE(LinkFileFormat::ReadStatus)

namespace {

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
    const StringListColumn nameColumn(names);
    const StringListColumn urlColumn(urls);
    const LinkFileFormat::WriteStatus status
        = LinkFileFormat::write(buffer, nameColumn, urlColumn, {QStringConverter::Utf8, false, true});
    [&] { QCOMPARE(status, LinkFileFormat::WriteStatus::Written); }();
    return buffer.data();
}

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

} // namespace

class TestLinkFileFormat : public QObject
{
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
};

void TestLinkFileFormat::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<ReadStatus>("status");

    const auto complete = ReadStatus::Complete;
    QTest::newRow("worked example") << QByteArray("1\r\n1,\"abc\",\"xyz\"\r\n") << list({"abc"})
                                    << list({"xyz"}) << complete;
    QTest::newRow("empty list") << QByteArray("0\r\n") << QStringList() << QStringList() << complete;
    QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList() << complete;
    QTest::newRow("blank lines only") << QByteArray("  \r\n\r\n") << QStringList() << QStringList()
                                      << complete;
    QTest::newRow("count never closes its quote") << QByteArray("\"1\r\n1,\"a\",\"x\"\r\n")
                                                  << QStringList() << QStringList()
                                                  << ReadStatus::CountMissing;
    QTest::newRow("count above the records")
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n") << list({"a", "b"})
        << list({"x", "y"}) << complete;
    QTest::newRow("count below the records")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n")
        << list({"a", "b"}) << list({"x", "y"}) << ReadStatus::BeyondCount;
    QTest::newRow("zero count with records") << QByteArray("0\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                             << QStringList() << ReadStatus::BeyondCount;
    QTest::newRow("negative count") << QByteArray("-4\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                    << QStringList() << ReadStatus::BeyondCount;
    QTest::newRow("count not a number") << QByteArray("two\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                        << QStringList() << ReadStatus::CountMissing;
    QTest::newRow("count infinite") << QByteArray("inf\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                    << QStringList() << ReadStatus::CountMissing;
    QTest::newRow("fractional count rounds the bound half to even")
        << QByteArray("2.5\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n")
        << list({"a", "b"}) << list({"x", "y"}) << ReadStatus::BeyondCount;
    QTest::newRow("count beyond 16 bits") << QByteArray("16385\r\n1,\"a\",\"x\"\r\n") << list({"a"})
                                          << list({"x"}) << complete;
    QTest::newRow("count far beyond the file")
        << QByteArray("1000000000000000\r\n1,\"a\",\"x\"\r\n") << list({"a"}) << list({"x"})
        << complete;
    QTest::newRow("count with spaces around it") << QByteArray("  1  \r\n1,\"a\",\"x\"\r\n")
                                                 << list({"a"}) << list({"x"}) << complete;
    QTest::newRow("commas inside texts")
        << QByteArray("1\r\n1,\"a, b\",\"http://x/?a=1,2\"\r\n") << list({"a, b"})
        << list({"http://x/?a=1,2"}) << complete;
    QTest::newRow("doubled quotes inside texts")
        << QByteArray("1\r\n1,\"say \"\"hi\"\"\",\"\"\"\"\r\n") << list({"say \"hi\""})
        << list({"\""}) << complete;
    QTest::newRow("a lone quote still ends the field")
        << QByteArray("1\r\n1,\"ab\"c\",\"xyz\"\r\n") << list({"ab"}) << list({"xyz"}) << complete;
    QTest::newRow("empty quoted texts") << QByteArray("1\r\n1,\"\",\"\"\r\n") << list({""})
                                        << list({""}) << complete;
    QTest::newRow("wrong, repeated and out-of-order positions")
        << QByteArray("3\r\n7,\"a\",\"x\"\r\n7,\"b\",\"y\"\r\n-2,\"c\",\"z\"\r\n")
        << list({"a", "b", "c"}) << list({"x", "y", "z"}) << complete;
    QTest::newRow("unquoted texts lose their outer spaces")
        << QByteArray("1\r\n1,  plain name  , www.example.com \r\n") << list({"plain name"})
        << list({"www.example.com"}) << complete;
    QTest::newRow("anything after a closing quote is skipped")
        << QByteArray("1\r\n1,\"a\" junk,\"x\"junk\r\n") << list({"a"}) << list({"x"}) << complete;
    QTest::newRow("lone LF line ends") << QByteArray("2\n1,\"a\",\"x\"\n2,\"b\",\"y\"\n")
                                       << list({"a", "b"}) << list({"x", "y"}) << complete;
    QTest::newRow("lone CR line ends") << QByteArray("2\r1,\"a\",\"x\"\r2,\"b\",\"y\"\r")
                                       << list({"a", "b"}) << list({"x", "y"}) << complete;
    QTest::newRow("blank lines between records")
        << QByteArray("2\r\n\r\n1,\"a\",\"x\"\r\n\n\r\n2,\"b\",\"y\"\r\n\r\n") << list({"a", "b"})
        << list({"x", "y"}) << complete;
    QTest::newRow("no line end after the last record") << QByteArray("1\r\n1,\"a\",\"x\"")
                                                       << list({"a"}) << list({"x"}) << complete;
    QTest::newRow("line break inside quotes belongs to the text")
        << QByteArray("1\r\n1,\"two\r\nlines\",\"x\"\r\n") << list({"two\r\nlines"}) << list({"x"})
        << complete;
    QTest::newRow("record with a name and no URL is dropped")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\"") << list({"a"}) << list({"x"})
        << ReadStatus::RecordCutShort;
    QTest::newRow("record with only its position") << QByteArray("2\r\n1,\"a\",\"x\"\r\n2")
                                                   << list({"a"}) << list({"x"})
                                                   << ReadStatus::RecordCutShort;
    QTest::newRow("quote that never closes")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b,\"y\r\n") << list({"a"}) << list({"x"})
        << ReadStatus::RecordCutShort;
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "1\r\n1,\"\xCE\xB1\",\"x\"\r\n")
                                           << list({"\xCE\xB1"}) << list({"x"}) << complete;
}

void TestLinkFileFormat::reads()
{
    QFETCH(QByteArray, bytes);
    const LinkFileFormat::ReadResult result = readBytes(bytes);
    QTEST(result.names, "names");
    QTEST(result.urls, "urls");
    QTEST(result.status, "status");
}

void TestLinkFileFormat::writes_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("worked example") << list({"abc"}) << list({"xyz"})
                                    << QByteArray("1\r\n1,\"abc\",\"xyz\"\r\n");
    QTest::newRow("empty list") << QStringList() << QStringList() << QByteArray("0\r\n");
    QTest::newRow("positions count from one")
        << list({"a", "b", "c"}) << list({"x", "y", "z"})
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");
    QTest::newRow("quotes are doubled, commas kept")
        << list({"say \"hi\", then"}) << list({"\""})
        << QByteArray("1\r\n1,\"say \"\"hi\"\", then\",\"\"\"\"\r\n");
    QTest::newRow("count comes from the names") << list({"a", "b"}) << list({"x"})
                                                << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"\"\r\n");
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
    QTest::newRow("16385") << 16385.0 << qint64(16385);
    QTest::newRow("one million") << 1e6 << qint64(1000000);
    QTest::newRow("0.75: bound -0.5 rounds to 0") << 0.75 << qint64(1);
    QTest::newRow("0.7: bound -0.6 rounds to -1") << 0.7 << qint64(0);
    QTest::newRow("1.75: bound 1.5 rounds to 2") << 1.75 << qint64(2);
    QTest::newRow("2.25: bound 2.5 rounds to 2") << 2.25 << qint64(2);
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
    QTest::newRow("spaces only") << QStringLiteral("   ");
    QTest::newRow("outer spaces") << QStringLiteral("  padded  ");
    QTest::newRow("commas") << QStringLiteral(",a,,b,");
    QTest::newRow("quotes") << QStringLiteral("\"\"quoted\" \"");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd");
    QTest::newRow("empty") << QString();
    QTest::newRow("beyond Latin-1") << QStringLiteral(u"日本語 Ελληνικά 😀");
}

void TestLinkFileFormat::roundTripsAnyText()
{
    QFETCH(QString, text);
    const QStringList names = {text, QStringLiteral("after")};
    const QStringList urls = {QStringLiteral("before"), text};
    const LinkFileFormat::ReadResult result = readBytes(writeLists(names, urls));
    QCOMPARE(result.names, names);
    QCOMPARE(result.urls, urls);
    QCOMPARE(result.status, ReadStatus::Complete);
}

void TestLinkFileFormat::readsAcrossChunkBoundaries()
{
    // Texts long enough, and multi-byte, so that fields, quotes, CR LF pairs
    // and UTF-8 sequences fall across the reader's blocks.
    QStringList names;
    QStringList urls;
    for (int i = 0; i < 3000; ++i) {
        names.append(QStringLiteral("näme \"%1\" ").arg(i).repeated(1 + i % 7));
        urls.append(QStringLiteral("https://example.com/%1/€").arg(i).repeated(1 + i % 5));
    }
    const QByteArray bytes = writeLists(names, urls);
    QVERIFY(bytes.size() > 4 * 64 * 1024);
    const LinkFileFormat::ReadResult result = readBytes(bytes);
    QCOMPARE(result.names, names);
    QCOMPARE(result.urls, urls);
    QCOMPARE(result.status, ReadStatus::Complete);
}

void TestLinkFileFormat::readsAlikeInAnyPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");

    // A broken UTF-8 sequence is one replacement character per byte, however
    // the reads cut it; the character after it is never lost.
    QTest::newRow("lead byte before a closing quote")
        << QByteArray("1\r\n1,\"Caf\xC3\",\"x\"\r\n") << list({"Caf\xEF\xBF\xBD"}) << list({"x"});
    QTest::newRow("three-byte sequence broken before a comma")
        << QByteArray("1\r\n1,ab\xE2\x82,x\r\n") << list({"ab\xEF\xBF\xBD\xEF\xBF\xBD"})
        << list({"x"});
    QTest::newRow("four-byte sequence broken before a line end")
        << QByteArray("2\r\n1,\"a\",x\xF0\x9F\x98\r\n2,\"b\",\"y\"\r\n") << list({"a", "b"})
        << list({"x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "y"});
    QTest::newRow("broken sequence before a whole character")
        << QByteArray("1\r\n1,\"\xE2\x82\xC3\xA9\",\"x\"\r\n")
        << list({"\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9"}) << list({"x"});
    QTest::newRow("broken sequence at the end of the file")
        << QByteArray("1\r\n1,a,x\xE2\x82") << list({"a"}) << list({"x\xEF\xBF\xBD\xEF\xBF\xBD"});
    QTest::newRow("whole characters of every length")
        << QByteArray("1\r\n1,\"\xCE\xB1\xE6\x97\xA5\",\"\xF0\x9F\x98\x80\"\r\n")
        << list({"\xCE\xB1\xE6\x97\xA5"}) << list({"\xF0\x9F\x98\x80"});
    QTest::newRow("byte-order mark, doubled quotes and CR LF")
        << QByteArray("\xEF\xBB\xBF" "2\r\n1,\"a\"\"b\",\"x\"\r\n2,\"\",\"\"\"\"\r\n")
        << list({"a\"b", ""}) << list({"x", "\""});
}

void TestLinkFileFormat::readsAlikeInAnyPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QStringList, urls);
    for (qint64 pieceBytes = 1; pieceBytes <= bytes.size(); ++pieceBytes) {
        PiecemealBuffer device(pieceBytes);
        device.setData(bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const LinkFileFormat::ReadResult result
            = LinkFileFormat::read(device, QStringConverter::Utf8);
        const QString got = QStringLiteral("in pieces of %1 bytes: names %2, URLs %3")
                                .arg(pieceBytes)
                                .arg(result.names.join(u'|'), result.urls.join(u'|'));
        QVERIFY2(result.names == names && result.urls == urls, qPrintable(got));
        QCOMPARE(result.status, ReadStatus::Complete);
    }
}

QTEST_GUILESS_MAIN(TestLinkFileFormat)
#include "tst_link_file_format.moc"
