/*
 * Checks that a device which syncs data early, while it is still being written, passes the bytes
 * on unchanged, and that a target which cannot be synced or a write that fails does not upset
 * this. EarlyWriteback wraps an open file and a stride in bytes, and counts its syncs. The tests
 * that write through it open the target first, then the wrapper, both unbuffered, and read the
 * target back at the end. The last test leaves the wrapper out and examines the FileSystem calls
 * that open, sync and close a second descriptor for a file.
 */
#include "file_size_limit.h"
#include "patterned_bytes.h"
#include "link_store/early_writeback.h"
#include "link_store/file_system.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Writes the bytes a piece at a time; false at the first piece not taken whole.
bool writeInPieces(QIODevice &device, const QByteArray &bytes, qsizetype piece)
{
    // The last piece is shortened to what is left: 300000 bytes in pieces of 997 make 300 whole
    // pieces and one of 900. Empty input skips the loop and counts as success.
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype length = qMin(piece, bytes.size() - at);
        // A short count fails just as -1 does, since the next piece would otherwise leave a gap.
        if (device.write(bytes.constData() + at, length) != length)
            return false;
    }
    return true;
}

} // namespace

class TestEarlyWriteback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesEveryByte_data();
    void writesEveryByte();
    void aFileTheSystemCannotSyncIsStillWritten();
    void aFailedWriteIsReported();
    void syncsThroughADescriptionOfItsOwn();
};

void TestEarlyWriteback::writesEveryByte_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<qint64>("stride");
    QTest::newRow("nothing") << qsizetype(0) << qsizetype(1) << qint64(1);
    QTest::newRow("less than a stride") << qsizetype(10000) << qsizetype(1000) << qint64(1 << 20);
    QTest::newRow("several strides in odd pieces")
        << qsizetype(300000) << qsizetype(997) << qint64(64 * 1024);
    // Each of the four writes spans 64 strides, so a single write can pass many stride ends at
    // once.
    QTest::newRow("pieces longer than a stride")
        << qsizetype(1 << 20) << qsizetype(256 * 1024) << qint64(4096);
}

void TestEarlyWriteback::writesEveryByte()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, piece);
    QFETCH(qint64, stride);
    const QByteArray bytes = patternedBytes(size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("written")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EarlyWriteback writeback(file, stride);
    QVERIFY(writeback.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(writeInPieces(writeback, bytes, piece));
    writeback.close();
    file.close();

#ifdef Q_OS_LINUX
    // Only "more than none" is asked, so the exact number of syncs may change. 300000 bytes pass a
    // stride of 65536, while 10000 bytes never reach one of 1048576, and the empty row stays below
    // its stride of 1.
    if (size >= stride)
        QVERIFY(writeback.syncsDone() > 0);
    else
        QCOMPARE(writeback.syncsDone(), 0);
#else
    QCOMPARE(writeback.syncsDone(), 0);
#endif
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestEarlyWriteback::aFileTheSystemCannotSyncIsStillWritten()
{
#ifndef Q_OS_UNIX
    QSKIP("A pipe to write to needs a Unix system");
#else
    // Within what a pipe holds, so that nothing waits for the reader.
    const QByteArray bytes = patternedBytes(32 * 1024);
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    QFile reader;
    QVERIFY(reader.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    {
        // This block ends the life of the write end. The reader meets the end of its data only
        // once that descriptor is closed; without the block, readAll() below would wait forever.
        QFile pipe;
        QVERIFY(pipe.open(ends[1], QIODevice::WriteOnly | QIODevice::Unbuffered,
                          QFileDevice::AutoCloseHandle));
        EarlyWriteback writeback(pipe, 1024);
        QVERIFY(writeback.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QVERIFY(writeInPieces(writeback, bytes, 1000));
        writeback.close();
        // The 32768 bytes pass the 1024-byte stride many times over, yet no sync may be counted,
        // and the writes above must still have succeeded.
        QCOMPARE(writeback.syncsDone(), 0);
    }
    QCOMPARE(reader.readAll(), bytes);
#endif
}

void TestEarlyWriteback::aFailedWriteIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("A file size limit for the process needs a Unix system");
#else
    const QByteArray bytes = patternedBytes(300000);
    constexpr qint64 Limit = 100000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("cut short")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EarlyWriteback writeback(file, 8192);
    QVERIFY(writeback.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    {
        const FileSizeLimit sizeLimit(Limit);
        QVERIFY(sizeLimit.applied());
        // Fills the file exactly to the limit: 24 pieces of 4096 make 98304 bytes, and the last
        // piece is 1696. The next write then has no room at all, so it gives -1 and not a short
        // count.
        QVERIFY(writeInPieces(writeback, bytes.first(Limit), 4096));
        // Cleared so that the value compared below can only come from the write that follows.
        errno = 0;
        QCOMPARE(writeback.write(bytes.constData() + Limit, 4096), qint64(-1));
        QCOMPARE(errno, EFBIG);
    }
    QVERIFY(!writeback.errorString().isEmpty());
    writeback.close();
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // What was taken before the failure stays in the file, and nothing of the refused piece
    // follows it.
    QCOMPARE(file.readAll(), bytes.first(Limit));
#endif
}

// A failure to put the data on disk is reported once to each open
// description: the early syncs must not use the file's own, or its own sync
// could find the failure already taken.
void TestEarlyWriteback::syncsThroughADescriptionOfItsOwn()
{
#ifndef Q_OS_LINUX
    QVERIFY(!FileSystem::canSyncFromElsewhere());
    QCOMPARE(FileSystem::openForSyncing(0), -1);
#else
    QVERIFY(FileSystem::canSyncFromElsewhere());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("synced")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Moves the file's own position to 100, which the lseek() checks below rely on.
    QCOMPARE(file.write(patternedBytes(100)), qint64(100));
    const int descriptor = FileSystem::openForSyncing(file.handle());
    QVERIFY(descriptor >= 0);
    // A different number proves little, as dup() would give one too while sharing the description.
    // The positions compared below settle it.
    QVERIFY(descriptor != file.handle());
    struct stat own;
    struct stat other;
    QCOMPARE(::fstat(file.handle(), &own), 0);
    QCOMPARE(::fstat(descriptor, &other), 0);
    // Inode and device together identify a file; an inode number alone can recur on another
    // device.
    QCOMPARE(other.st_ino, own.st_ino);
    QCOMPARE(other.st_dev, own.st_dev);
    // Descriptions of their own keep places of their own.
    QCOMPARE(::lseek(descriptor, 0, SEEK_CUR), off_t(0));
    QCOMPARE(::lseek(file.handle(), 0, SEEK_CUR), off_t(100));
    QVERIFY(FileSystem::syncData(descriptor));
    FileSystem::closeForSyncing(descriptor);
    // Closing the second descriptor must leave the file's own one open and writable.
    QCOMPARE(file.write(patternedBytes(10)), qint64(10));

    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    // A pipe is refused at opening. No QFile owns these two ends, so they are closed by hand.
    QCOMPARE(FileSystem::openForSyncing(ends[1]), -1);
    ::close(ends[0]);
    ::close(ends[1]);
#endif
}

QTEST_GUILESS_MAIN(TestEarlyWriteback)
#include "tst_early_writeback.moc"
