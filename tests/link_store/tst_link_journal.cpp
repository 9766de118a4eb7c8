/*
 * Tests the journal that records changes to the links, from writing through reading back to
 * replaying. LinkJournal appends each change to a file, JournalReading::of() reads the whole
 * records back, and replayChanges() applies them to a list. A journal also names the state of the
 * link file it was started on, and isOf() compares that with a fingerprint before anything is
 * replayed. The tests cut, garble or fill up the journal and expect the changes before the damage
 * to survive and none after it. A LinkJournal is mostly kept in a block of its own, so that it is
 * gone before its file is read.
 */
#include "file_size_limit.h"
#include "read_only_place.h"
#include "listed_texts.h"
#include "link_store/journal_reading.h"
#include "link_store/link_journal.h"
#include "model/link_list.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = JournalChange::Kind;

// Changes and lists of them are column types in the test tables, which pass their values through
// QVariant.
Q_DECLARE_METATYPE(JournalChange)
Q_DECLARE_METATYPE(QList<JournalChange>)

namespace {

// An added link goes to the end and so has no position. The -1 is compared as well, so a reading
// must give it back.
JournalChange added(const QString &name, const QString &url)
{
    return {Kind::Added, -1, name, url};
}

JournalChange changed(qsizetype position, const QString &name, const QString &url)
{
    return {Kind::Changed, position, name, url};
}

JournalChange deleted(qsizetype position)
{
    return {Kind::Deleted, position, QString(), QString()};
}

// Compares each field. QString treats null and empty as equal, so a text written as null may come
// back as empty.
bool operator==(const JournalChange &a, const JournalChange &b)
{
    return a.kind == b.kind && a.position == b.position && a.name == b.name && a.url == b.url;
}

// Passes a change to the journal method of its kind, with the texts as UTF-8. The result is the
// journal's own: false when it did not take the change.
bool write(LinkJournal &journal, const JournalChange &change)
{
    const QByteArray name = change.name.toUtf8();
    const QByteArray url = change.url.toUtf8();
    switch (change.kind) {
    case Kind::Added:
        return journal.added(name, url);
    case Kind::Changed:
        return journal.changed(change.position, name, url);
    case Kind::Deleted:
        return journal.deleted(change.position);
    }
    return false;
}

// Makes a fingerprint for which no file needs to exist. The fixed modification time makes journals
// started on it name the same state in each run.
LinkStore::Fingerprint regularFile(qint64 size, size_t hash)
{
    LinkStore::Fingerprint fingerprint;
    fingerprint.kind = FileSystem::Kind::Regular;
    fingerprint.size = size;
    fingerprint.hashed = true;
    fingerprint.hash = hash;
    fingerprint.modified = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    return fingerprint;
}

// A file that cannot be opened gives a null array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Truncate drops the old content, so that a shorter text leaves no tail of a longer one. A
    // failed check here leaves only this helper.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The links as a window keeps them, for a replay to change.
struct ListsTarget : LinkList
{
    // Starts from the given texts, so that a test can compare the lists after a replay with plain
    // ones.
    ListsTarget(const QStringList &names, const QStringList &urls)
    {
        reset(TextList(names), TextList(urls));
    }
};

} // namespace

class TestLinkJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each row of its table, so a journal left by one row
    // is never seen by the next.
    void init();

    void changesRoundTrip_data();
    void changesRoundTrip();
    void aTornLastRecordIsDropped_data();
    void aTornLastRecordIsDropped();
    void changesAfterATornRecordAreKept();
    void namesTheFileStateItWasStartedOn_data();
    void namesTheFileStateItWasStartedOn();
    void anotherFileIsNoJournal_data();
    void anotherFileIsNoJournal();
    void aJournalThatCannotBeWrittenSaysWhy();
    void aFullDiskKeepsTheChangesBeforeIt();
    void nothingIsMadeUntilTheFirstChange();
    void removeTakesTheFileAway();
    void replaysToTheListsTheCommandsMade_data();
    void replaysToTheListsTheCommandsMade();
    void aChangeBeyondTheListsReplaysNothing();

private:
    QString journalPath() const { return m_dir->filePath(QStringLiteral("Tovrane.txt.journal")); }
    QByteArray journalOf(const QList<JournalChange> &changes);

    // Giving it a new folder destroys the old QTemporaryDir, which removes the old folder with
    // what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The state on which most journals here are started; the tests ask isOf() about the same one.
    const LinkStore::Fingerprint m_loaded = regularFile(1234, 0xfeedbeef);
};

void TestLinkJournal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes the changes to a journal and returns the bytes of its file. Some tests call it twice on
// the same path and rely on the second call starting over, not adding to the first journal.
QByteArray TestLinkJournal::journalOf(const QList<JournalChange> &changes)
{
    {
        // The block ends the journal's life before the file is read.
        LinkJournal journal(journalPath(), m_loaded);
        // QVERIFY returns without a value when it fails, which a function returning QByteArray
        // does not allow; hence the lambdas. A failure leaves just the lambda, is recorded, and
        // the loop goes on.
        for (const JournalChange &change : changes)
            [&] { QVERIFY(write(journal, change)); }();
        [&] { QCOMPARE(journal.problem(), QString()); }();
    }
    return readFile(journalPath());
}

void TestLinkJournal::changesRoundTrip_data()
{
    QTest::addColumn<QList<JournalChange>>("changes");
    // The NUL is joined in as a QChar between two literals. It must come back as part of the text,
    // not end it.
    const QString nul(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("plain") << QList<JournalChange>{added(QStringLiteral("Example"),
                                                         QStringLiteral("https://example.com"))};
    // These texts look like records and line ends themselves, so a reader that went by quotes or
    // lines would split them wrongly.
    QTest::newRow("quotes, commas and line ends")
        << QList<JournalChange>{added(QStringLiteral("say \"hi\", \"\"\r\n2,\"x\",\"y\""),
                                      QStringLiteral("\r\n\n\r,\""))};
    QTest::newRow("NUL and emoji")
        << QList<JournalChange>{changed(0, nul, QStringLiteral("\U0001F600 \u00e9\u03a9\u4e2d"))};
    QTest::newRow("empty texts") << QList<JournalChange>{added(QString(), QString()),
                                                         changed(3, QString(), QString())};
    // Three million letters of two UTF-8 bytes each make a record of over 6 MB.
    QTest::newRow("a long URL")
        << QList<JournalChange>{added(QStringLiteral("long"), QString(3 * 1000 * 1000, u'\u00e9'))};
    // 4294967296 is 2 to the power of 32: kept in 32 bits it would come back as 0. Reading does
    // not compare positions with a list; that is left to the replay.
    QTest::newRow("every kind, large positions")
        << QList<JournalChange>{added(QStringLiteral("n"), QStringLiteral("u")),
                                changed(999999, QStringLiteral("N"), QStringLiteral("U")),
                                deleted(0), deleted(4294967296LL), added(QStringLiteral("m"), QString())};
}

void TestLinkJournal::changesRoundTrip()
{
    QFETCH(QList<JournalChange>, changes);
    journalOf(changes);
    const JournalReading reading = JournalReading::of(journalPath());
    QVERIFY(reading.found);
    QVERIFY(reading.named);
    QCOMPARE(reading.changes.size(), changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i)
        QVERIFY2(reading.changes.at(i) == changes.at(i), qPrintable(QString::number(i)));
    // The whole records reach to the very end of the file, with no byte left over.
    QCOMPARE(reading.wholeBytes, QFileInfo(journalPath()).size());
}

void TestLinkJournal::aTornLastRecordIsDropped_data()
{
    QTest::addColumn<JournalChange>("last");
    QTest::newRow("added") << added(QStringLiteral("Debian"), QStringLiteral("https://debian.org"));
    // The text has line ends and a quote in it, so some cuts fall right behind what looks like the
    // end of a line.
    QTest::newRow("changed") << changed(1, QStringLiteral("x"), QStringLiteral("\r\n\""));
    QTest::newRow("deleted") << deleted(0);
}

// However a crash cuts the last record, or garbles a byte of it, the ones
// before it replay and it does not.
void TestLinkJournal::aTornLastRecordIsDropped()
{
    QFETCH(JournalChange, last);
    const QList<JournalChange> before{added(QStringLiteral("a"), QStringLiteral("b")),
                                      changed(0, QStringLiteral("c"), QStringLiteral("d"))};
    // The size of the journal without the last change is also the offset at which that change
    // begins in the longer one. This holds because both journals start on the same state and with
    // the same two changes.
    const qint64 wholeBefore = journalOf(before).size();
    const QByteArray whole = journalOf(before + QList<JournalChange>{last});
    QVERIFY(whole.size() > wholeBefore);
    // Runs from a cut that leaves nothing of the last record to one that lacks only its last byte.
    // The garbled variant keeps the full length and changes the byte at that offset instead.
    for (qint64 cut = wholeBefore; cut < whole.size(); ++cut) {
        for (const bool garbled : {false, true}) {
            QByteArray torn = garbled ? whole : whole.left(cut);
            // Flipping one bit always gives a different byte: 'a', 0x61, becomes 'A', 0x41.
            if (garbled)
                torn[cut] = char(torn[cut] ^ 0x20);
            writeFile(journalPath(), torn);
            const JournalReading reading = JournalReading::of(journalPath());
            const QByteArray where = QByteArray::number(cut) + (garbled ? " garbled" : " cut");
            QVERIFY2(reading.named, where.constData());
            QVERIFY2(reading.changes.size() == before.size(), where.constData());
            QVERIFY2(reading.changes.last() == before.last(), where.constData());
            // wholeBytes stops where the damaged record begins. It is the offset from which
            // changesAfterATornRecordAreKept() goes on writing.
            QVERIFY2(reading.wholeBytes == wholeBefore, where.constData());
        }
    }
}

// Three bytes are missing from the record of "lost". The journal is then reopened at the end of
// its whole records, and the next change must follow the first one directly. Written behind the
// torn bytes instead, it would be lost with them.
void TestLinkJournal::changesAfterATornRecordAreKept()
{
    const QList<JournalChange> before{added(QStringLiteral("a"), QStringLiteral("b"))};
    const qint64 wholeBefore = journalOf(before).size();
    const QByteArray whole
        = journalOf(before + QList<JournalChange>{added(QStringLiteral("lost"), QStringLiteral("x"))});
    writeFile(journalPath(), whole.left(whole.size() - 3));
    {
        LinkJournal journal(journalPath(), JournalReading::of(journalPath()).wholeBytes);
        QVERIFY(journal.deleted(0));
    }
    // Two changes are left, the first and the new deletion; nothing of "lost" comes between them.
    const JournalReading reading = JournalReading::of(journalPath());
    QCOMPARE(reading.changes.size(), 2);
    QVERIFY(reading.changes.at(0) == before.at(0));
    QVERIFY(reading.changes.at(1) == deleted(0));
    QVERIFY(reading.wholeBytes > wholeBefore);
    QCOMPARE(reading.wholeBytes, QFileInfo(journalPath()).size());
}

void TestLinkJournal::namesTheFileStateItWasStartedOn_data()
{
    QTest::addColumn<QByteArray>("then"); // the link file; none when null
    QTest::addColumn<bool>("read"); // its bytes were read and hashed as it loaded
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<bool>("rewritten"); // with a later modification time
    QTest::addColumn<bool>("isOf");
    // The two texts hold the same records in another order, so they differ in content but not in
    // size.
    const QByteArray list("2\r\n1,\"a\",\"b\"\r\n2,\"c\",\"d\"\r\n");
    const QByteArray sameSize("2\r\n1,\"c\",\"d\"\r\n2,\"a\",\"b\"\r\n");
    const QByteArray none;
    QTest::newRow("the same file") << list << true << list << false << true;
    QTest::newRow("the same bytes written again") << list << true << list << true << true;
    QTest::newRow("other bytes of the same size") << list << true << sameSize << true << false;
    QTest::newRow("other bytes, the same size and time") << list << true << sameSize << false << false;
    QTest::newRow("another size") << list << true << list + "x" << false << false;
    QTest::newRow("no file then, none now") << none << true << none << false << true;
    QTest::newRow("no file then, one now") << none << true << list << false << false;
    QTest::newRow("a file then, none now") << list << true << none << false << false;
    // Without its bytes named, a file is known by its size and time.
    QTest::newRow("unread, the same file") << list << false << list << false << true;
    QTest::newRow("unread, the same bytes written again") << list << false << list << true << false;
}

// Starts a journal on the link file as it is, changes the file the way the row says, and asks
// whether the journal still belongs to it. In "other bytes, the same size and time" only the hash
// can say no.
void TestLinkJournal::namesTheFileStateItWasStartedOn()
{
    QFETCH(QByteArray, then);
    QFETCH(bool, read);
    QFETCH(QByteArray, now);
    QFETCH(bool, rewritten);
    QFETCH(bool, isOf);
    const QString linkFile = m_dir->filePath(QStringLiteral("Tovrane.txt"));
    // Loads the file anew at each call: once for the state the journal is started on, and once
    // after the file was changed.
    const auto fingerprint = [&] {
        ListedTexts names, urls;
        return loadInto(LinkStore(linkFile), names, urls).fingerprint;
    };
    if (!then.isNull())
        writeFile(linkFile, then);
    LinkStore::Fingerprint startedOn = fingerprint();
    QCOMPARE(startedOn.hashed, !then.isNull());
    // Makes the fingerprint look like one taken without reading the file, so that the journal has
    // just size and time to name.
    if (!read)
        startedOn.hashed = false;
    {
        LinkJournal journal(journalPath(), startedOn, linkFile);
        QVERIFY(journal.deleted(0));
    }
    // Has to be read before the file is written again, which sets a new time.
    const QDateTime modified = QFileInfo(linkFile).lastModified();
    // Three ways on: remove the file, write it again, or leave it alone when the bytes are equal
    // and no rewriting is asked for.
    if (now.isNull()) {
        QFile::remove(linkFile);
    } else if (now != then || rewritten) {
        writeFile(linkFile, now);
        QFile file(linkFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // With no file before there is no old time to give back, so the check passes without
        // setting one.
        QVERIFY(then.isNull()
                || file.setFileTime(rewritten ? modified.addSecs(10) : modified,
                                    QFileDevice::FileModificationTime));
    }
    const JournalReading reading = JournalReading::of(journalPath());
    QCOMPARE(reading.isOf(fingerprint(), linkFile), isOf);
    // A reading that is not applied leaves the journal as it was.
    QVERIFY(QFile::exists(journalPath()));
}

void TestLinkJournal::anotherFileIsNoJournal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");
    QTest::newRow("none") << QByteArray() << false;
    // An empty array that is not null makes a file of no bytes, while the null one in the row
    // above makes no file at all.
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("a link file") << QByteArray("1\r\n1,\"a\",\"b\"\r\n") << true;
    QTest::newRow("only the opening line") << QByteArray("Tovrane journal\n") << true;
    // Zeros such as a crash can leave at the end of a file must not pass for a record.
    QTest::newRow("zeros after the opening line")
        << QByteArray("Tovrane journal\n") + QByteArray(200, '\0') << true;
}

void TestLinkJournal::anotherFileIsNoJournal()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    if (!bytes.isNull())
        writeFile(journalPath(), bytes);
    const JournalReading reading = JournalReading::of(journalPath());
    QCOMPARE(reading.found, found);
    QVERIFY(!reading.named);
    QVERIFY(reading.changes.isEmpty());
    QVERIFY(!reading.isOf(m_loaded, QString()));
    // A journal that names no state belongs to none, not even to a fingerprint with nothing filled
    // in.
    QVERIFY(!reading.isOf(LinkStore::Fingerprint(), QString()));
}

void TestLinkJournal::aJournalThatCannotBeWrittenSaysWhy()
{
    const ReadOnlyPlace readOnly(m_dir->path());
    if (!readOnly.applied())
        QSKIP("The folder cannot be made read-only here.");
    LinkJournal journal(journalPath(), m_loaded);
    // The first change is the moment the file would be made, so this is where the failure shows.
    // The journal takes no further change after it.
    QVERIFY(!journal.added("a", "b"));
    QVERIFY(!journal.problem().isEmpty());
    QVERIFY(!journal.deleted(0));
    QVERIFY(!QFile::exists(journalPath()));
    // Has to be allowed even though no file was ever made.
    journal.remove();
}

void TestLinkJournal::aFullDiskKeepsTheChangesBeforeIt()
{
#ifdef Q_OS_UNIX
    const QByteArray small(100, 's');
    // Measures a journal with just the small change, then removes it so that the real run starts
    // without a file.
    const qint64 wholeAfterOne = journalOf({added(QString::fromLatin1(small), QStringLiteral("u"))}).size();
    QFile::remove(journalPath());
    {
        LinkJournal journal(journalPath(), m_loaded);
        {
            // The small change fits exactly and 50 bytes are left, too few for the 500 letters of
            // the second, which fails part of the way. The limit lasts for the inner block only,
            // so the deletion after it is refused because of the earlier failure and not for lack
            // of room.
            const FileSizeLimit limit(wholeAfterOne + 50);
            QVERIFY(limit.applied());
            QVERIFY(journal.added(small, "u"));
            QVERIFY(!journal.added(QByteArray(500, 'l'), "u"));
        }
        QVERIFY(!journal.problem().isEmpty());
        // Written after a gap, a change would replay onto the wrong list.
        QVERIFY(!journal.deleted(0));
    }
    const JournalReading reading = JournalReading::of(journalPath());
    QCOMPARE(reading.changes.size(), 1);
    // Whatever was written of the failed change does not count as whole.
    QCOMPARE(reading.wholeBytes, wholeAfterOne);
#else
    QSKIP("No file size limit here.");
#endif
}

void TestLinkJournal::nothingIsMadeUntilTheFirstChange()
{
    {
        // Neither creating a journal, nor remove(), nor destroying it unused may leave a file
        // behind.
        LinkJournal journal(journalPath(), m_loaded);
        QCOMPARE(journal.problem(), QString());
        journal.remove();
    }
    {
        LinkJournal journal(journalPath(), m_loaded);
    }
    QVERIFY(!QFile::exists(journalPath()));
}

void TestLinkJournal::removeTakesTheFileAway()
{
    LinkJournal journal(journalPath(), m_loaded);
    QVERIFY(journal.added("a", "b"));
    QVERIFY(QFile::exists(journalPath()));
    journal.remove();
    QVERIFY(!QFile::exists(journalPath()));
    // After remove() the journal is finished: it refuses the change and does not make its file
    // again.
    QVERIFY(!journal.added("c", "d"));
    QVERIFY(!QFile::exists(journalPath()));
}

void TestLinkJournal::replaysToTheListsTheCommandsMade_data()
{
    QTest::addColumn<QList<JournalChange>>("changes");
    const QString name = QStringLiteral("New \"name\"\r\n");
    const QString url = QStringLiteral("https://new.example/\U0001F600");
    QTest::newRow("add") << QList<JournalChange>{added(name, url)};
    QTest::newRow("edit first") << QList<JournalChange>{changed(0, name, url)};
    QTest::newRow("edit middle") << QList<JournalChange>{changed(2, name, url)};
    QTest::newRow("edit last") << QList<JournalChange>{changed(4, name, url)};
    QTest::newRow("delete first") << QList<JournalChange>{deleted(0)};
    QTest::newRow("delete middle") << QList<JournalChange>{deleted(2)};
    QTest::newRow("delete last") << QList<JournalChange>{deleted(4)};
    // Five links are there, so the first addition gets position 5 and the second 6. Deleting 5
    // moves the second one down, and it is the one that stays.
    QTest::newRow("add, then edit and delete what was added")
        << QList<JournalChange>{added(name, url), changed(5, url, name), added(url, url), deleted(5)};
    // Positions count in the list as it is at that moment. From n0 to n4, deleting 4 and 0 leaves
    // n1, n2, n3; then 1 takes n2, 0 takes n1 and 0 takes n3.
    QTest::newRow("delete all, then add")
        << QList<JournalChange>{deleted(4), deleted(0), deleted(1), deleted(0), deleted(0),
                                added(name, url)};
    // After the deletion of 0 the link edited at 1 is at 0, so all three edits meet the same link.
    QTest::newRow("edit the same twice, delete a neighbour")
        << QList<JournalChange>{changed(1, name, url), changed(1, url, name), deleted(0),
                                changed(0, name, name)};
}

// The lists a replay gives are those the commands gave, made here on plain
// lists of texts.
void TestLinkJournal::replaysToTheListsTheCommandsMade()
{
    QFETCH(QList<JournalChange>, changes);
    QStringList names{QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2"),
                      QStringLiteral("n3"), QStringLiteral("n4")};
    QStringList urls{QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2"),
                     QStringLiteral("u3"), QStringLiteral("u4")};
    ListsTarget target(names, urls);
    // Applies the changes in order to plain lists, independently of the code under test, to get
    // the expected result.
    for (const JournalChange &change : changes) {
        switch (change.kind) {
        case Kind::Added:
            names.append(change.name);
            urls.append(change.url);
            break;
        case Kind::Changed:
            names[change.position] = change.name;
            urls[change.position] = change.url;
            break;
        case Kind::Deleted:
            names.removeAt(change.position);
            urls.removeAt(change.position);
            break;
        }
    }
    journalOf(changes);
    const JournalReading reading = JournalReading::of(journalPath());
    // The journal was started without a link file's path, so an empty one is asked for here.
    QVERIFY(reading.isOf(m_loaded, QString()));
    QVERIFY(replayChanges(reading.changes, target));
    QCOMPARE(target.names().toStringList(), names);
    QCOMPARE(target.urls().toStringList(), urls);
}

// The first change of each list is valid, and the second fails only because of it. With two links,
// deleting 0 leaves one, so position 1 is gone; adding one makes three, so the last position is 2
// and not 3. The replay must refuse the whole list of changes, leaving the target without even the
// valid first one.
void TestLinkJournal::aChangeBeyondTheListsReplaysNothing()
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList urls{QStringLiteral("c"), QStringLiteral("d")};
    for (const QList<JournalChange> &changes :
         {QList<JournalChange>{deleted(0), changed(1, QStringLiteral("x"), QStringLiteral("y"))},
          QList<JournalChange>{added(QStringLiteral("x"), QStringLiteral("y")), deleted(3)}}) {
        ListsTarget target(names, urls);
        QVERIFY(!replayChanges(changes, target));
        QCOMPARE(target.names().toStringList(), names);
        QCOMPARE(target.urls().toStringList(), urls);
    }
}

QTEST_GUILESS_MAIN(TestLinkJournal)
#include "tst_link_journal.moc"
