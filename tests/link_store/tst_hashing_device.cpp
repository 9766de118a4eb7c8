/*
 * Checks that a device which hashes the bytes passing through it gives a hash that depends on the
 * bytes alone. It must not matter how they are cut into pieces, whether they are written or read,
 * or which run computes them. hashInPieces() supplies the value that the other ways are compared
 * with, and two fixed hashes tie the results to values outside the program.
 */
#include "link_store/hashing_device.h"
#include "patterned_bytes.h"

#include <QBuffer>
#include <QTest>

class TestHashingDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameHashHoweverTheBytesCome_data();
    void sameHashHoweverTheBytesCome();
    void aPeekAndASkipAreHashedOnce();
    void theHashIsTheSameInEveryRun_data();
    void theHashIsTheSameInEveryRun();
};

namespace {

// Writes the bytes through a HashingDevice into a buffer that is then dropped, and takes the hash
// without closing the device first. The piece must be above zero for non-empty bytes, or the loop
// would not advance.
quint64 hashInPieces(const QByteArray &bytes, qsizetype piece)
{
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    HashingDevice hashing(written);
    hashing.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        hashing.write(bytes.constData() + at, qMin(piece, bytes.size() - at));
    return hashing.hash();
}

} // namespace

void TestHashingDevice::sameHashHoweverTheBytesCome_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("nothing") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    // The sizes lie on and one byte either side of 65536, where a slip in block handling would
    // show. The last row is three such blocks and 8195 bytes more.
    QTest::newRow("a byte short of a block") << qsizetype(64 * 1024 - 1);
    QTest::newRow("a block") << qsizetype(64 * 1024);
    QTest::newRow("a byte past a block") << qsizetype(64 * 1024 + 1);
    QTest::newRow("several blocks") << qsizetype(200 * 1024 + 3);
}

void TestHashingDevice::sameHashHoweverTheBytesCome()
{
    QFETCH(qsizetype, size);
    const QByteArray bytes = patternedBytes(size);
    const quint64 whole = hashInPieces(bytes, qMax<qsizetype>(1, size));
    // 65535 and 65537 drift against the 65536-byte blocks, so that each cut falls at another place
    // within a block.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), qsizetype(65535),
                                  qsizetype(65537)})
        QCOMPARE(hashInPieces(bytes, piece), whole);

    // Written through the device as read through it.
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    HashingDevice writer(written);
    writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qsizetype at = 0; at < size; at += 1000)
        writer.write(bytes.mid(at, 1000));
    QCOMPARE(writer.bytesPassed(), size);
    QCOMPARE(writer.hash(), whole);

    if (size == 0)
        return;
    QByteArray changed = bytes;
    // Adding one always changes the byte, even where it wraps round. For a single byte the index
    // is 0.
    changed[size / 2] = char(changed.at(size / 2) + 1);
    QVERIFY(hashInPieces(changed, 4096) != whole);
    QVERIFY(hashInPieces(bytes.chopped(1), 4096) != whole);
}

void TestHashingDevice::aPeekAndASkipAreHashedOnce()
{
    QBuffer file;
    file.setData(patternedBytes(100000));
    file.open(QIODevice::ReadOnly);
    HashingDevice reader(file);
    // Opened with buffering, unlike the writers above, so that peeking goes through QIODevice's
    // own read buffer.
    reader.open(QIODevice::ReadOnly);
    // As the reader looks for a byte-order mark and steps over it.
    QCOMPARE(reader.peek(3), file.data().left(3));
    QCOMPARE(reader.skip(3), qint64(3));
    QCOMPARE(reader.readAll(), file.data().mid(3));
    // The three peeked bytes are read again by skip(), yet the total is 100000 and not 100003.
    QCOMPARE(reader.bytesPassed(), qint64(100000));
    QCOMPARE(reader.hash(), hashInPieces(file.data(), 4096));
}

void TestHashingDevice::theHashIsTheSameInEveryRun_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("hash");
    // XXH3's own values, which a journal left by an earlier run holds.
    QTest::newRow("nothing") << QByteArray() << quint64(0x2d06800538d394c2ull);
    QTest::newRow("abc") << QByteArray("abc") << quint64(0x78af5f94892f3950ull);
}

void TestHashingDevice::theHashIsTheSameInEveryRun()
{
    QFETCH(QByteArray, bytes);
    // The hash of the whole array and the one gathered byte by byte must both equal the fixed
    // value, so neither can drift from the other.
    QTEST(ContentHash::of(bytes), "hash");
    QTEST(hashInPieces(bytes, 1), "hash");
}

QTEST_GUILESS_MAIN(TestHashingDevice)
#include "tst_hashing_device.moc"
