/*
 * Lets the room run out at one byte count after another while a link list is written, and checks
 * that the failure is reported and harms nothing. One test hands LinkFileFormat::write a
 * FailingDevice, the other runs LinkStore::save on a real file under a FileSizeLimit. Both first
 * write the list to memory with fileOf: the length of that result bounds the limits tried, and its
 * bytes are what the last run, given just enough room, must produce.
 */
#include "failing_device.h"
#include "file_size_limit.h"
#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "listed_texts.h"

#include <QDir>
#include <QTest>

using LinkFileFormat::WriteStatus;

Q_DECLARE_METATYPE(LinkStore::Original)

namespace {

// Entry i of names belongs with entry i of urls, so both must be kept the same length.
struct Lists
{
    ListedTexts names;
    ListedTexts urls;
};

Lists smallLists()
{
    // Quotes, an empty name, commas and a bare line break are the texts that could upset a format
    // of quoted fields parted by commas and ended by line breaks.
    return {ListedTexts({"abc", "say \"hi\"", ""}),
            ListedTexts({"xyz", "https://example.com/?a=1,2", "\r\n"})};
}

// Long enough that the file format writes it out in several pieces.
Lists listsOfSeveralWrites(int links = 3000)
{
    Lists lists;
    for (int i = 0; i < links; ++i) {
        lists.names.entries.append(QStringLiteral("Link %1").arg(i));
        lists.urls.entries.append(QStringLiteral("https://example.com/page/%1").arg(i));
    }
    return lists;
}

QByteArray fileOf(const Lists &lists, const LinkFileFormat::WriteOptions &options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const WriteStatus status = LinkFileFormat::write(buffer, lists.names, lists.urls, options);
    // QCOMPARE leaves its function with a plain return, which a function that gives a QByteArray
    // cannot do, so it sits in a lambda of its own. When it fails the test is marked as failed,
    // but fileOf still goes on to return the buffer.
    [&] { QCOMPARE(status, WriteStatus::Written); }();
    return buffer.data();
}

// Only the Unix-only test looks.
[[maybe_unused]] QStringList filesIn(const QString &dirPath)
{
    return QDir(dirPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestSaveFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeReportsEveryFailingByte_data();
    void writeReportsEveryFailingByte();
    void saveCutShortKeepsTheOldFile_data();
    void saveCutShortKeepsTheOldFile();
};

void TestSaveFaults::writeReportsEveryFailingByte_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<qint64>("step");
    QTest::newRow("small list, failing at every byte") << false << qint64(1);
    // 997 is odd and so shares no factor with 64 * 1024; the limits drift through such a block
    // instead of meeting the same offsets in each.
    QTest::newRow("list of several writes") << true << qint64(997);
}

void TestSaveFaults::writeReportsEveryFailingByte()
{
    QFETCH(bool, several);
    QFETCH(qint64, step);
    const Lists lists = several ? listsOfSeveralWrites() : smallLists();
    const LinkFileFormat::WriteOptions options{QStringConverter::Utf8, false};
    const QByteArray whole = fileOf(lists, options);
    // Keeps this row true to its name if the format or the list changes. At about 50 bytes a link,
    // 3000 links come to nearly 150000 bytes, above the 131072 asked for here.
    if (several)
        QVERIFY(whole.size() > 2 * 64 * 1024);

    // The limit stays below the full size, so every run lacks at least one byte; limit 0 fails on
    // the very first.
    for (qint64 limit = 0; limit < whole.size(); limit += step) {
        FailingDevice device(limit);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY2(LinkFileFormat::write(device, lists.names, lists.urls, options)
                     == WriteStatus::DeviceFailed,
                 qPrintable(QStringLiteral("failing after %1 bytes").arg(limit)));
    }
    // Room for exactly the whole list must be enough, which pins the border between failing and
    // succeeding to the byte.
    FailingDevice device(whole.size());
    QVERIFY(device.open(QIODevice::WriteOnly));
    QCOMPARE(LinkFileFormat::write(device, lists.names, lists.urls, options), WriteStatus::Written);
    QCOMPARE(device.data(), whole);
}

void TestSaveFaults::saveCutShortKeepsTheOldFile_data()
{
    // No links: the small list.
    QTest::addColumn<int>("links");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<bool>("beyondLatin1");
    QTest::addColumn<LinkStore::Original>("original");

    const auto replace = LinkStore::Original::Replace;
    QTest::newRow("small list") << 0 << qint64(1) << false << replace;
    QTest::newRow("small list in UTF-8 for want of Latin-1") << 0 << qint64(1) << true << replace;
    QTest::newRow("small list, old file kept as a backup")
        << 0 << qint64(1) << false << LinkStore::Original::KeepAsBackup;
    QTest::newRow("list of several writes") << 3000 << qint64(1999) << false << replace;
    // About 5.3 million bytes, so this step gives six limits, from 0 to 5000035, where a step of 1
    // would mean millions of saves.
    QTest::newRow("large list in UTF-8")
        << 100000 << qint64(1000 * 1000 + 7) << true << replace;
}

void TestSaveFaults::saveCutShortKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("A file size limit for the process needs a Unix system");
#else
    QFETCH(int, links);
    QFETCH(qint64, step);
    QFETCH(bool, beyondLatin1);
    QFETCH(LinkStore::Original, original);

    Lists lists = links > 0 ? listsOfSeveralWrites(links) : smallLists();
    LinkFileFormat::WriteOptions options{QStringConverter::Latin1, false};
    // Latin-1 has no Greek letters, so a store set to Latin-1 has to change the encoding by
    // itself; the expected bytes are therefore made with the UTF-8 options.
    if (beyondLatin1) {
        lists.names.entries.append(QStringLiteral(u"Ωμέγα"));
        lists.urls.entries.append(QStringLiteral("https://example.gr/"));
        options = {QStringConverter::Utf8, true};
    }
    const QByteArray whole = fileOf(lists, options);
    const QByteArray old("2\r\n1,\"old\",\"kept\"\r\n2,\"as\",\"it was\"\r\n");

    LinkFileFixture fixture;
    // Written once only: each failed save must leave these bytes alone, and the next round starts
    // from them.
    fixture.write(old);
    const LinkStore store(fixture.path(), QStringConverter::Latin1);
    for (qint64 limit = 0; limit < whole.size(); limit += step) {
        const QString where = QStringLiteral("file size limited to %1 bytes").arg(limit);
        LinkStore::SaveOutcome outcome;
        {
            // The limit object ends with this block, so the checks below run after it is gone;
            // outcome is declared outside to outlive it.
            const FileSizeLimit sizeLimit(limit);
            QVERIFY(sizeLimit.applied());
            outcome = store.save(lists.names, lists.urls, original);
        }
        QVERIFY2(!outcome.saved, qPrintable(where));
        QVERIFY2(!outcome.errorString.isEmpty(), qPrintable(where));
        QVERIFY2(fixture.read() == old, qPrintable(where));
        // The link file must be alone, hidden files counted: neither a half-written new file nor a
        // backup may stay, even in the row that asks for a backup.
        QVERIFY2(filesIn(fixture.dirPath()) == QStringList{LinkStore::FileName},
                 qPrintable(where + QStringLiteral(": ") + filesIn(fixture.dirPath()).join(u' ')));
    }

    LinkStore::SaveOutcome outcome;
    {
        const FileSizeLimit sizeLimit(whole.size());
        outcome = store.save(lists.names, lists.urls, original);
    }
    QVERIFY2(outcome.saved, qPrintable(outcome.errorString));
    QCOMPARE(fixture.read(), whole);
    if (original == LinkStore::Original::KeepAsBackup) {
        QFile backup(outcome.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), old);
    }
#endif
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_save_faults.moc"
