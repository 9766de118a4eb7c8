#include "link_file_fixture.h"
#include "link_store/hashing_device.h"
#include "link_store/link_store.h"
#include "link_store/parallel_link_reader.h"
#include "string_list_column.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

#include <functional>

using LinkFileFormat::ReadStatus;

class TestParallelLinkReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAsTheOtherReaderDoes_data();
    void readsAsTheOtherReaderDoes();
    void fileShorterThanItWasIsLeftAlone();
    void storeTellsItsFileUnchangedUntilAByteChanges();
};

namespace {

// Small parts and pieces, so that a file of a few hundred kilobytes is read
// by many threads, with part bounds inside records of every kind.
const ParallelLinkReader::Options SmallParts{8, 64 * 1024, 64 * 1024};

// A line of its own for record i, as the saver writes it; name and url may
// be shaped by the row.
using Shaper = std::function<void(int i, QByteArray &name, QByteArray &url)>;

QByteArray linkFile(int count, int records, const Shaper &shape = {},
                    const QByteArray &mark = QByteArray())
{
    QByteArray bytes = mark + QByteArray::number(count) + "\r\n";
    for (int i = 0; i < records; ++i) {
        QByteArray name = "Example page " + QByteArray::number(i);
        QByteArray url = "https://www.example.com/section/page-" + QByteArray::number(i) + ".html";
        if (shape)
            shape(i, name, url);
        bytes += QByteArray::number(i + 1) + ",\"" + name + "\",\"" + url + "\"\r\n";
    }
    return bytes;
}

QByteArray withTail(QByteArray bytes, const QByteArray &tail)
{
    return bytes + tail;
}

size_t hashOf(const QByteArray &bytes)
{
    ContentHash hash;
    hash.add(bytes);
    return hash.result();
}

} // namespace

void TestParallelLinkReader::readsAsTheOtherReaderDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8WithoutMark");
    // Whether the threads read it; otherwise it is left to the other reader.
    QTest::addColumn<bool>("shared");

    const int n = 6000;
    QTest::newRow("records as saved") << linkFile(n, n) << true << true;
    QTest::newRow("non-ASCII texts after a byte-order mark")
        << linkFile(n, n, [](int i, QByteArray &name, QByteArray &) {
               name += i % 3 ? " caf\xC3\xA9" : " \xE2\x82\xAC\xF0\x9F\x98\x80";
           }, "\xEF\xBB\xBF")
        << false << true;
    QTest::newRow("a count that leaves a record over")
        << linkFile(n - 1, n) << true << false;
    QTest::newRow("a count beyond the records") << linkFile(n + 1, n) << true << false;
    QTest::newRow("a blank line at the end") << withTail(linkFile(n, n), "\r\n") << true << false;
    QTest::newRow("the last record cut short")
        << linkFile(n, n).chopped(3) << true << false;
    QTest::newRow("Windows-1252 far into the file, no mark")
        << linkFile(n, n, [](int i, QByteArray &name, QByteArray &) {
               if (i == 5000)
                   name += " Caf\xE9";
           })
        << true << false;
    QTest::newRow("broken UTF-8 far into the file, after a mark")
        << linkFile(n, n, [](int i, QByteArray &name, QByteArray &) {
               if (i == 5000)
                   name += " \xC3(";
           }, "\xEF\xBB\xBF")
        << false << false;
    QTest::newRow("no mark where the code page is not UTF-8") << linkFile(n, n) << false << false;
    QTest::newRow("a doubled quote far into the file")
        << linkFile(n, n, [](int i, QByteArray &name, QByteArray &) {
               if (i == 4000)
                   name += " \"\"quoted\"\"";
           })
        << true << false;
    // Carried over from one piece into the next.
    QTest::newRow("a record longer than a piece")
        << linkFile(n, n, [](int i, QByteArray &, QByteArray &url) {
               if (i == 3000)
                   url += "?" + QByteArray(100 * 1024, 'q');
           })
        << true << true;
    QTest::newRow("a record longer than two pieces")
        << linkFile(n, n, [](int i, QByteArray &, QByteArray &url) {
               if (i == 3000)
                   url += "?" + QByteArray(200 * 1024, 'q');
           })
        << true << false;
    // Where a part starts right after the line end inside a text, the rest
    // of the text looks like a record of its own.
    QTest::newRow("line ends inside every text")
        << linkFile(n, n, [](int, QByteArray &name, QByteArray &url) {
               name += "\r\n1,";
               url = "\n" + url;
           })
        << true << false;
    QTest::newRow("a count with a fraction") << withTail("6000.0\r\n", linkFile(n, n).sliced(6))
                                            << true << false;
    QTest::newRow("too small to share out") << linkFile(10, 10) << true << false;
}

void TestParallelLinkReader::readsAsTheOtherReaderDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8WithoutMark);
    QFETCH(bool, shared);
    LinkFileFixture fixture;
    fixture.write(bytes);
    QFile file(fixture.path());
    QVERIFY(file.open(QIODevice::ReadOnly));

    const std::optional<ParallelLinkReader::Result> parallel
        = ParallelLinkReader::read(file, file.size(), utf8WithoutMark, SmallParts);
    QCOMPARE(parallel.has_value(), shared);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const LinkFileFormat::ReadResult alone = LinkFileFormat::read(
        buffer, utf8WithoutMark ? QStringConverter::Utf8 : QStringConverter::Latin1);
    if (!parallel)
        return;
    QCOMPARE(parallel->read.status, alone.status);
    QCOMPARE(parallel->read.names.size(), alone.names.size());
    QVERIFY(parallel->read.names == alone.names);
    QVERIFY(parallel->read.urls == alone.urls);
    QCOMPARE(parallel->hash, hashOf(bytes));
}

void TestParallelLinkReader::fileShorterThanItWasIsLeftAlone()
{
    // A file that another program cut short since its size was taken.
    LinkFileFixture fixture;
    const QByteArray bytes = linkFile(6000, 6000);
    fixture.write(bytes.first(bytes.size() / 2));
    QFile file(fixture.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!ParallelLinkReader::read(file, bytes.size(), true, SmallParts));
}

void TestParallelLinkReader::storeTellsItsFileUnchangedUntilAByteChanges()
{
    // Large enough to be read in parts with the store's own options.
    const int n = 100000;
    QByteArray bytes = linkFile(n, n);
    QVERIFY(bytes.size() > 2 * ParallelLinkReader::Options().minPartBytes);
    LinkFileFixture fixture;
    fixture.write(bytes);
    QFile file(fixture.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (!ParallelLinkReader::read(file, file.size(), true))
        QSKIP("a machine of one thread reads no file in parts");

    const LinkStore store(fixture.path(), QStringConverter::Utf8);
    StringListColumn names;
    StringListColumn urls;
    const LinkStore::LoadOutcome loaded = store.load(names, urls);
    QCOMPARE(loaded.status, ReadStatus::Complete);
    QCOMPARE(names.entries.size(), n);
    QCOMPARE(names.entries.last(), QStringLiteral("Example page %1").arg(n - 1));
    QCOMPARE(urls.entries.first(), QStringLiteral("https://www.example.com/section/page-0.html"));
    QVERIFY(loaded.fingerprint.hashed);
    QVERIFY(store.isAsLoaded(loaded.fingerprint));

    // The same size, one byte different, far from the start: only the hash
    // can tell, as the file was written just now.
    const qsizetype at = bytes.lastIndexOf("page ") + 5;
    bytes[at] = bytes[at] == '1' ? '2' : '1';
    fixture.write(bytes);
    QVERIFY(!store.isAsLoaded(loaded.fingerprint));
}

QTEST_GUILESS_MAIN(TestParallelLinkReader)
#include "tst_parallel_link_reader.moc"
