/*
 * Checks the change journal from both ends: LinkJournal writes records to a file, JournalReading
 * reads them back, and replayChanges makes them again on a LinkList. Most tests write a journal in
 * an inner block, so that it is closed before the file is read, then compare the changes found,
 * the count of unreadable ones and whether the journal names the loaded file. The remaining tests
 * cover the file itself: when it is created, when it is refused or removed, and what a failed
 * write leaves behind. The file sits in a temporary folder that init renews.
 */
#include "file_size_limit.h"
#include "journal/link_journal.h"
#include "model/link_list.h"
#include "read_only_place.h"
#include "skip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Kind = JournalChange::Kind;
using Found = JournalReading::Found;

// The test tables hold these types as columns, and the values pass through Qt's meta-type system.
Q_DECLARE_METATYPE(JournalChange)
Q_DECLARE_METATYPE(QList<JournalChange>)
Q_DECLARE_METATYPE(LinkStore::Fingerprint)

namespace {

// An added link goes to the end of the list, so it has no position to give. The -1 has to come
// back from a reading as well, since the comparison below includes it.
JournalChange added(const QString &name, const QString &url)
{
    return { Kind::Added, -1, name, url };
}

JournalChange changed(qsizetype position, const QString &name, const QString &url)
{
    return { Kind::Changed, position, name, url };
}

JournalChange deleted(qsizetype position)
{
    return { Kind::Deleted, position, QString(), QString() };
}

// All four fields count, also those a kind does not use, so a reading has to fill them the way the
// three helpers above do. A null and an empty QString compare equal.
bool operator==(const JournalChange &a, const JournalChange &b)
{
    return a.kind == b.kind && a.position == b.position && a.name == b.name && a.url == b.url;
}

LinkStore::Fingerprint regularFile(qint64 size, quint64 hash)
{
    LinkStore::Fingerprint fingerprint;
    fingerprint.kind = FileSystem::Kind::Regular;
    fingerprint.size = size;
    fingerprint.hashed = true;
    fingerprint.hash = hash;
    return fingerprint;
}

// A regular file whose size is known but whose content was not hashed: hashed and hash keep the
// values the type gives them.
LinkStore::Fingerprint unreadFile()
{
    LinkStore::Fingerprint fingerprint;
    fingerprint.kind = FileSystem::Kind::Regular;
    fingerprint.size = 10;
    return fingerprint;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives empty bytes, just as an empty file does.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed check here leaves only this helper, though the test is still marked as failed. The
    // file is closed on return, so a reading that follows sees all the bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// One change of each kind, valid one after another on an empty list. The damage table computes
// record sizes from these one-letter texts, so longer ones would shift its offsets.
const QList<JournalChange> ThreeChanges { added(QStringLiteral("a"), QStringLiteral("b")),
    changed(0, QStringLiteral("c"), QStringLiteral("d")), deleted(0) };

} // namespace

class TestLinkJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void changesRoundTrip_data();
    void changesRoundTrip();
    void theBytesAreThoseThisVersionWrites();
    void damagedRecordsAreCountedNotMade_data();
    void damagedRecordsAreCountedNotMade();
    void otherFilesAreNoJournal_data();
    void otherFilesAreNoJournal();
    void changesAreMadeFromWhereTheListWasTheFile_data();
    void changesAreMadeFromWhereTheListWasTheFile();
    void aFileAlreadyThereIsNotWrittenOver();
    void aJournalThatCannotBeWrittenSaysWhy();
    void aFullDiskSaysWhyAndLeavesWholeRecords();
    void nothingIsMadeUntilTheFirstChange();
    void removeTakesTheFileAway();
    void goesOnAtTheEndOfAJournalThere();
    void replayGivesTheseLists_data();
    void replayGivesTheseLists();
    void aChangeBeyondTheListsReplaysNothing();

private:
    QString journalPath() const { return m_dir->filePath(QStringLiteral("Tovrane.txt.journal")); }
    QByteArray journalOf(const QList<JournalChange> &changes);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The file that journalOf says its journals started on; readings that should name the file are
    // given the same fingerprint.
    const LinkStore::Fingerprint m_loaded = regularFile(1234, 0xfeedbeef);
};

void TestLinkJournal::init()
{
    // Assigning the new folder destroys the old one together with its files. This matters because
    // a new LinkJournal refuses to write where a file already exists.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes a journal of the given changes, started on m_loaded, and returns its bytes. The file
// stays in place, and many callers want only that.
QByteArray TestLinkJournal::journalOf(const QList<JournalChange> &changes)
{
    // A journal left by an earlier call would make the first append fail.
    QFile::remove(journalPath());
    {
        LinkJournal journal(journalPath(), m_loaded);
        // On failure QVERIFY runs a plain return, which does not compile in a function that
        // returns a value; the lambda called on the spot gives it a void function to leave. The
        // loop therefore goes on after a failure.
        for (const JournalChange &change : changes)
            [&] { QVERIFY(journal.append(LinkJournal::recordOf(change))); }();
        [&] { QCOMPARE(journal.problem(), QString()); }();
    }
    return readFile(journalPath());
}

void TestLinkJournal::changesRoundTrip_data()
{
    QTest::addColumn<QList<JournalChange>>("changes");
    // Built from parts so that the NUL is inside the text: three characters, of which a reader
    // stopping at the NUL would keep one.
    const QString nul(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("plain") << QList<JournalChange> { added(
        QStringLiteral("Example"), QStringLiteral("https://example.com")) };
    QTest::newRow("quotes, commas and line ends") << QList<JournalChange> { added(
        QStringLiteral("say \"hi\", \"\"\r\n2,\"x\",\"y\""), QStringLiteral("\r\n\n\r,\"")) };
    QTest::newRow("NUL and emoji") << QList<JournalChange> { changed(
        0, nul, QStringLiteral("\U0001F600 \u00e9\u03a9\u4e2d")) };
    // A decoder may take a leading U+FEFF for a byte-order mark and drop it, so the character is
    // put at the start of names and URLs, once doubled.
    QTest::newRow("a leading U+FEFF, a lone CR") << QList<JournalChange> {
        added(QStringLiteral("\uFEFFname"), QStringLiteral("\uFEFF\uFEFF")),
        changed(0, QStringLiteral("\uFEFF"), QStringLiteral("\rx\r"))
    };
    QTest::newRow("empty texts") << QList<JournalChange> { added(QString(), QString()),
        changed(3, QString(), QString()) };
    // Three million letters of two UTF-8 bytes each, about 6 MB in a single record.
    QTest::newRow("a long URL") << QList<JournalChange> { added(
        QStringLiteral("long"), QString(3 * 1000 * 1000, u'\u00e9')) };
    // Nothing is replayed in this test, so the positions need not exist. 4294967296 is one more
    // than 32 bits can hold and would come back as 0 if it were cut to that width.
    QTest::newRow("every kind, large positions")
        << QList<JournalChange> { added(QStringLiteral("n"), QStringLiteral("u")),
               changed(999999, QStringLiteral("N"), QStringLiteral("U")), deleted(0),
               deleted(4294967296LL), added(QStringLiteral("m"), QString()) };
}

void TestLinkJournal::changesRoundTrip()
{
    QFETCH(QList<JournalChange>, changes);
    journalOf(changes);
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QCOMPARE(reading.found, Found::Journal);
    QCOMPARE(reading.unreadable, 0);
    // Equal sizes are settled first, which keeps at(i) in range below.
    QCOMPARE(reading.changes.size(), changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i)
        QVERIFY2(reading.changes.at(i) == changes.at(i), qPrintable(QString::number(i)));
}

// A later version reads what this one leaves behind: these bytes, whose
// hashes are XXH3's of each record's length and body.
void TestLinkJournal::theBytesAreThoseThisVersionWrites()
{
    const QByteArray expected = QByteArray::fromHex(
        // "Tovrane journal 2\n"
        "546f7672616e65206a6f75726e616c20320a"
        // F: a file read, 25 bytes, hash 0x1122334455667788
        "190000000000000046010000000000000019000000000000008877665544332211d1a464346494a614"
        // A: "a", "https://a.example"
        "1b000000000000004101000000000000006168747470733a2f2f612e6578616d706c65e5dbc1c0c5cb4276"
        // E: position 0, U+FEFF "b", "u"
        "16000000000000004500000000000000000400000000000000efbbbf627567b9ed9023e89d94"
        // D: position 0
        "090000000000000044000000000000000062109bf6607620de"
        // S: a file read, 3 bytes, hash 0x0102030405060708
        "190000000000000053010000000000000003000000000000000807060504030201c56debade3391b9e");
    {
        LinkJournal journal(journalPath(), regularFile(25, 0x1122334455667788));
        QVERIFY(journal.append(LinkJournal::recordOf(added("a", "https://a.example"))));
        QVERIFY(journal.append(LinkJournal::recordOf(changed(0, QStringLiteral("\uFEFFb"), "u"))));
        QVERIFY(journal.append(LinkJournal::recordOf(deleted(0))));
        // saving marks the point at which the list became the file with this fingerprint.
        QVERIFY(journal.saving(regularFile(3, 0x0102030405060708)));
    }
    // Compared as hex so that a failure prints readable text.
    QCOMPARE(readFile(journalPath()).toHex(), expected.toHex());

    // The reading half starts from the fixed bytes and so does not depend on the writer.
    writeFile(journalPath(), expected);
    const JournalReading reading
        = JournalReading::of(journalPath(), regularFile(25, 0x1122334455667788));
    QCOMPARE(reading.found, Found::Journal);
    QVERIFY(reading.namesTheFile);
    QCOMPARE(reading.changes.size(), 3);
    QVERIFY(
        reading.changes.at(0) == added(QStringLiteral("a"), QStringLiteral("https://a.example")));
    QVERIFY(reading.changes.at(1) == changed(0, QStringLiteral("\uFEFFb"), QStringLiteral("u")));
    QVERIFY(reading.changes.at(2) == deleted(0));
    // The same bytes, now loaded with the file named by the save. No change comes after that mark,
    // so there is nothing left to make again.
    const JournalReading saved
        = JournalReading::of(journalPath(), regularFile(3, 0x0102030405060708));
    QVERIFY(saved.namesTheFile);
    QCOMPARE(saved.changes.size(), 0);
}

void TestLinkJournal::damagedRecordsAreCountedNotMade_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<Found>("found");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("unreadable");
    const QByteArray whole = journalOf(ThreeChanges);
    const qsizetype opening = QByteArray("Tovrane journal 2\n").size();
    // Each record's size: its length, kind, fields and hash.
    const qsizetype first = 8 + 1 + 24 + 8;
    const qsizetype add = 8 + 1 + 8 + 2 + 8;
    const qsizetype change = 8 + 1 + 16 + 2 + 8;
    // With an opening line of 18 bytes this is 18 + 41 + 27 + 35 + 25 = 146. If the format
    // changes, it fails here before the offsets below point into the wrong records.
    QCOMPARE(whole.size(), opening + first + add + change + (8 + 1 + 8 + 8));
    // Flips the lowest bit of one byte in a copy, which always changes that byte and leaves the
    // length alone.
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = whole;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    // Damage to the opening line or the first record means the file is not taken for a journal at
    // all, so none of its changes are counted either.
    QTest::newRow("a byte of the opening line") << flipped(3) << Found::Other << 0 << 0;
    QTest::newRow("a byte of the first record") << flipped(opening + 12) << Found::Other << 0 << 0;
    QTest::newRow("the first record cut short")
        << whole.left(opening + first - 1) << Found::Other << 0 << 0;
    // Offset 10 of the first change is past its length and kind. All three changes are then
    // unreadable, although the bytes of the other two are intact.
    QTest::newRow("a byte of the first change")
        << flipped(opening + first + 10) << Found::Journal << 0 << 3;
    QTest::newRow("a byte of the middle change")
        << flipped(opening + first + add + 9) << Found::Journal << 1 << 2;
    // Here the length itself is wrong, so it cannot be trusted to lead to the next record, yet the
    // last change still has to be counted: one read, two unreadable.
    QTest::newRow("the length of the middle change")
        << flipped(opening + first + add) << Found::Journal << 1 << 2;
    QTest::newRow("a byte of the last change")
        << flipped(whole.size() - 1) << Found::Journal << 2 << 1;
    QTest::newRow("the last change cut short") << whole.chopped(3) << Found::Journal << 2 << 1;
    // All 64 zero bytes together count as one unreadable record, and the three changes before them
    // are still read.
    QTest::newRow("zeros after the last change")
        << whole + QByteArray(64, '\0') << Found::Journal << 3 << 1;
}

// Nothing after a damaged record is made again, since its positions could
// land on the wrong links, but each change there is counted.
void TestLinkJournal::damagedRecordsAreCountedNotMade()
{
    QFETCH(QByteArray, damaged);
    writeFile(journalPath(), damaged);
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QTEST(reading.found, "found");
    QTEST(int(reading.changes.size()), "read");
    QTEST(reading.unreadable, "unreadable");
    // The changes that are read must be the first ones in their order, not just the right number
    // of them.
    for (qsizetype i = 0; i < reading.changes.size(); ++i)
        QVERIFY(reading.changes.at(i) == ThreeChanges.at(i));
}

void TestLinkJournal::otherFilesAreNoJournal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Found>("found");
    QTest::newRow("empty") << QByteArray("") << Found::Nothing;
    QTest::newRow("a link file") << QByteArray("1\r\n1,\"a\",\"b\"\r\n") << Found::Other;
    // The opening line is not enough: a journal also needs a whole first record, which tells what
    // file it started on.
    QTest::newRow("only the opening line") << QByteArray("Tovrane journal 2\n") << Found::Other;
    QTest::newRow("the earlier version's opening line")
        << QByteArray("Tovrane journal\n") + QByteArray(64, '\0') << Found::Other;
    QTest::newRow("zeros after the opening line")
        << QByteArray("Tovrane journal 2\n") + QByteArray(64, '\0') << Found::Other;
}

void TestLinkJournal::otherFilesAreNoJournal()
{
    QFETCH(QByteArray, bytes);
    // Without a file the answer is Nothing, the same as for the empty file in the table.
    QCOMPARE(JournalReading::of(journalPath(), m_loaded).found, Found::Nothing);
    writeFile(journalPath(), bytes);
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QTEST(reading.found, "found");
    QVERIFY(reading.changes.isEmpty());
    QVERIFY(!reading.namesTheFile);
}

void TestLinkJournal::changesAreMadeFromWhereTheListWasTheFile_data()
{
    QTest::addColumn<LinkStore::Fingerprint>("startedOn");
    QTest::addColumn<LinkStore::Fingerprint>("loaded");
    QTest::addColumn<bool>("names");
    // The changes after the place where the list was that file, or all three.
    QTest::addColumn<int>("after");
    // The journal under test starts on startedOn, takes two changes, notes a save as the file of
    // 120 bytes, then takes one more. Loading the starting file leaves 3 changes to make, loading
    // the saved one leaves 1.
    const LinkStore::Fingerprint started = regularFile(100, 0xaaaa);
    const LinkStore::Fingerprint saving = regularFile(120, 0xbbbb);
    const LinkStore::Fingerprint none;
    QTest::newRow("the file it started on") << started << started << true << 3;
    QTest::newRow("the file the save put in place") << started << saving << true << 1;
    // The size and the hash both have to agree, so this row and the next change one of them each.
    // Without a match the reading still returns all three changes, and namesTheFile is false.
    QTest::newRow("the same size, other bytes")
        << started << regularFile(100, 0xaaab) << false << 3;
    QTest::newRow("the same bytes' hash, another size")
        << started << regularFile(101, 0xaaaa) << false << 3;
    QTest::newRow("no file then, none now") << none << none << true << 3;
    QTest::newRow("no file then, one now") << none << started << false << 3;
    QTest::newRow("a file then, none now") << started << none << false << 3;
    // Two unread files match on what is known of them. An unread one does not match a file that
    // was read.
    QTest::newRow("unread then, unread now") << unreadFile() << unreadFile() << true << 3;
    QTest::newRow("unread then, read now") << unreadFile() << started << false << 3;
}

void TestLinkJournal::changesAreMadeFromWhereTheListWasTheFile()
{
    QFETCH(LinkStore::Fingerprint, startedOn);
    QFETCH(LinkStore::Fingerprint, loaded);
    {
        LinkJournal journal(journalPath(), startedOn);
        QVERIFY(journal.append(LinkJournal::recordOf(added("a", "b"))));
        QVERIFY(journal.append(LinkJournal::recordOf(deleted(0))));
        QVERIFY(journal.saving(regularFile(120, 0xbbbb)));
        // This is the one change that remains when the saved file is the one loaded.
        QVERIFY(journal.append(LinkJournal::recordOf(added("c", "d"))));
    }
    const JournalReading reading = JournalReading::of(journalPath(), loaded);
    QTEST(reading.namesTheFile, "names");
    QTEST(int(reading.changes.size()), "after");
}

void TestLinkJournal::aFileAlreadyThereIsNotWrittenOver()
{
    const QByteArray theirs("not ours");
    writeFile(journalPath(), theirs);
    LinkJournal journal(journalPath(), m_loaded);
    QVERIFY(!journal.append(LinkJournal::recordOf(added("a", "b"))));
    QVERIFY(!journal.problem().isEmpty());
    // remove must leave alone a file that this journal did not create, which the comparison below
    // confirms.
    journal.remove();
    QCOMPARE(readFile(journalPath()), theirs);
}

void TestLinkJournal::aJournalThatCannotBeWrittenSaysWhy()
{
    const ReadOnlyPlace readOnly(m_dir->path());
    // Where the folder stays writable the append would succeed, so the test is skipped there.
    if (!readOnly.applied())
        TOVRANE_SKIP("The folder cannot be made read-only here.");
    LinkJournal journal(journalPath(), m_loaded);
    QVERIFY(!journal.append(LinkJournal::recordOf(added("a", "b"))));
#ifdef Q_OS_LINUX
    QCOMPARE(journal.problem(), readOnly.refusal());
#endif
    // A later change is refused too, and neither attempt leaves a file behind.
    QVERIFY(!journal.append(LinkJournal::recordOf(deleted(0))));
    QVERIFY(!QFile::exists(journalPath()));
}

// A write cut short says the system's reason, and the part of the record
// written is taken back, so that the journal still reads whole.
void TestLinkJournal::aFullDiskSaysWhyAndLeavesWholeRecords()
{
#ifdef Q_OS_UNIX
    const QString small(100, u's');
    // The size with one complete record is measured first: 18 + 41 + (8 + 1 + 8 + 101 + 8) = 185
    // bytes. The file is then removed so that the journal below can create it.
    const qint64 wholeAfterOne = journalOf({ added(small, QStringLiteral("u")) }).size();
    QFile::remove(journalPath());
    {
        LinkJournal journal(journalPath(), m_loaded);
        {
            // With 50 bytes to spare the first record fits exactly as measured, while the second
            // needs over 500 and is cut off partway. The limit ends with this block, so the
            // refusal further down is not caused by it.
            const FileSizeLimit limit(wholeAfterOne + 50);
            QVERIFY(limit.applied());
            QVERIFY(journal.append(LinkJournal::recordOf(added(small, "u"))));
            QVERIFY(!journal.append(LinkJournal::recordOf(added(QString(500, u'l'), "u"))));
        }
        QCOMPARE(journal.problem(), QStringLiteral("File too large"));
        // Written after a gap, a change would replay onto the wrong list.
        QVERIFY(!journal.append(LinkJournal::recordOf(deleted(0))));
    }
    // Exactly the size after one record, so no part of the second is left at the end.
    QCOMPARE(QFileInfo(journalPath()).size(), wholeAfterOne);
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QCOMPARE(reading.changes.size(), 1);
    QCOMPARE(reading.unreadable, 0);
#else
    QSKIP("No file size limit here.");
#endif
}

void TestLinkJournal::nothingIsMadeUntilTheFirstChange()
{
    {
        LinkJournal journal(journalPath(), m_loaded);
        QCOMPARE(journal.problem(), QString());
        QVERIFY(!QFile::exists(journalPath()));
        // Removing a journal that never made a file has to do no harm.
        journal.remove();
    }
    {
        // Created and destroyed without a change: the destructor must not make a file either.
        LinkJournal journal(journalPath(), m_loaded);
    }
    QVERIFY(!QFile::exists(journalPath()));
}

void TestLinkJournal::removeTakesTheFileAway()
{
    LinkJournal journal(journalPath(), m_loaded);
    QVERIFY(journal.append(LinkJournal::recordOf(added("a", "b"))));
    QVERIFY(QFile::exists(journalPath()));
    journal.remove();
    QVERIFY(!QFile::exists(journalPath()));
    // After remove the journal is finished; a further change is refused and does not bring the
    // file back.
    QVERIFY(!journal.append(LinkJournal::recordOf(added("c", "d"))));
    QVERIFY(!QFile::exists(journalPath()));
}

void TestLinkJournal::goesOnAtTheEndOfAJournalThere()
{
    journalOf({ added(QStringLiteral("a"), QStringLiteral("b")) });
    {
        // Given only a path, the journal continues the file that is there and does not refuse it.
        // The reading below still names m_loaded's journal because its first record is kept.
        LinkJournal journal(journalPath());
        QVERIFY(journal.madeAgain({ changed(0, QStringLiteral("c"), QStringLiteral("d")),
            added(QStringLiteral("e"), QStringLiteral("f")) }));
        QVERIFY(journal.append(LinkJournal::recordOf(deleted(1))));
    }
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QCOMPARE(reading.unreadable, 0);
    // One change from journalOf, two from madeAgain and one appended make four, in that order.
    QCOMPARE(reading.changes.size(), 4);
    QVERIFY(reading.changes.at(1) == changed(0, QStringLiteral("c"), QStringLiteral("d")));
    QVERIFY(reading.changes.at(3) == deleted(1));
    {
        // A journal that continues a file may remove it, unlike one that found a stranger's file
        // in its way.
        LinkJournal journal(journalPath());
        journal.remove();
    }
    QVERIFY(!QFile::exists(journalPath()));
}

void TestLinkJournal::replayGivesTheseLists_data()
{
    QTest::addColumn<QList<JournalChange>>("changes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    const QString n = QStringLiteral("New \"name\"\r\n");
    const QString u = QStringLiteral("https://new.example/\U0001F600");
    using L = QStringList;
    QTest::newRow("add") << QList<JournalChange> { added(n, u) }
                         << L { "n0", "n1", "n2", "n3", "n4", n }
                         << L { "u0", "u1", "u2", "u3", "u4", u };
    QTest::newRow("edit first") << QList<JournalChange> { changed(0, n, u) }
                                << L { n, "n1", "n2", "n3", "n4" }
                                << L { u, "u1", "u2", "u3", "u4" };
    QTest::newRow("edit middle") << QList<JournalChange> { changed(2, n, u) }
                                 << L { "n0", "n1", n, "n3", "n4" }
                                 << L { "u0", "u1", u, "u3", "u4" };
    QTest::newRow("edit last") << QList<JournalChange> { changed(4, n, u) }
                               << L { "n0", "n1", "n2", "n3", n }
                               << L { "u0", "u1", "u2", "u3", u };
    QTest::newRow("delete first") << QList<JournalChange> { deleted(0) }
                                  << L { "n1", "n2", "n3", "n4" } << L { "u1", "u2", "u3", "u4" };
    QTest::newRow("delete middle") << QList<JournalChange> { deleted(2) }
                                   << L { "n0", "n1", "n3", "n4" } << L { "u0", "u1", "u3", "u4" };
    QTest::newRow("delete last") << QList<JournalChange> { deleted(4) }
                                 << L { "n0", "n1", "n2", "n3" } << L { "u0", "u1", "u2", "u3" };
    // The first added link lands at position 5, is edited to name u and URL n, and is deleted
    // after a second one has been added at 6. That second link moves down to 5 and is the one
    // left.
    QTest::newRow("add, then edit and delete what was added")
        << QList<JournalChange> { added(n, u), changed(5, u, n), added(u, u), deleted(5) }
        << L { "n0", "n1", "n2", "n3", "n4", u } << L { "u0", "u1", "u2", "u3", "u4", u };
    // Positions refer to the list as it is at that moment: deleting 4, 0, 1, 0 and 0 takes away
    // n4, n0, n2, n1 and n3.
    QTest::newRow("delete all, then add") << QList<JournalChange> { deleted(4), deleted(0),
        deleted(1), deleted(0), deleted(0), added(n, u) }
                                          << L { n } << L { u };
    // Deleting position 0 moves the link edited twice from 1 to 0, where the last edit finds it.
    QTest::newRow("edit the same twice, delete a neighbour")
        << QList<JournalChange> { changed(1, n, u), changed(1, u, n), deleted(0), changed(0, n, n) }
        << L { n, "n2", "n3", "n4" } << L { n, "u2", "u3", "u4" };
}

// Replayed onto the five links n0/u0 ... n4/u4 through the journal's bytes.
void TestLinkJournal::replayGivesTheseLists()
{
    QFETCH(QList<JournalChange>, changes);
    journalOf(changes);
    const JournalReading reading = JournalReading::of(journalPath(), m_loaded);
    QVERIFY(reading.namesTheFile);
    LinkList links;
    links.reset(
        TextList({ "n0", "n1", "n2", "n3", "n4" }), TextList({ "u0", "u1", "u2", "u3", "u4" }));
    // The list must hold the five starting links before the replay, since the positions count from
    // them.
    QVERIFY(replayChanges(reading.changes, links));
    QTEST(links.names().toStringList(), "names");
    QTEST(links.urls().toStringList(), "urls");
}

void TestLinkJournal::aChangeBeyondTheListsReplaysNothing()
{
    const QStringList names { QStringLiteral("a"), QStringLiteral("b") };
    const QStringList urls { QStringLiteral("c"), QStringLiteral("d") };
    // In both cases the first change is valid and the second is not. After deleting one of two
    // links position 1 is gone, and after adding a third, position 3 is one past the end.
    // Replaying change by change without checking ahead would leave the list altered.
    for (const QList<JournalChange> &changes :
        { QList<JournalChange> { deleted(0), changed(1, QStringLiteral("x"), QStringLiteral("y")) },
            QList<JournalChange> {
                added(QStringLiteral("x"), QStringLiteral("y")), deleted(3) } }) {
        LinkList links;
        links.reset(TextList(names), TextList(urls));
        QVERIFY(!replayChanges(changes, links));
        QCOMPARE(links.names().toStringList(), names);
        QCOMPARE(links.urls().toStringList(), urls);
    }
}

// These tests need no window, so the program runs on a core application and works without a
// display.
QTEST_GUILESS_MAIN(TestLinkJournal)
#include "tst_link_journal.moc"
