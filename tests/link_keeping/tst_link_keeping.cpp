/*
 * Checks that a list of links outlives crashes, failed saves and writes by other programs, by way
 * of the journal that LinkKeeping holds beside the link file until a save. KeptFile gives a test a
 * folder of its own, a store whose loads and saves can be made to fail, and one keeping at a time.
 * A typical test starts a keeping, changes the list, drops the keeping unsaved, starts another on
 * the same folder, and compares the list, the opening notice and the files left. What passes from
 * one start to the next is on disk, apart from the failure counts in the store, which must be set
 * before the call they are to fail. Expectations are exact bytes and pieces of notices, so a new
 * journal layout or a reworded notice means new numbers and texts here.
 */
#include "failing_store.h"
#include "file_size_limit.h"
#include "link_file_fixture.h"
#include "link_files.h"
#include "link_keeping/link_keeping.h"
#include "model/link_list.h"
#include "read_only_place.h"
#include "skip.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>
#include <new>

using LinkFiles::ThreeLinks;

namespace {

// What ThreeLinks becomes once "d", "w" is added and saved. The first line is the count, and each
// link after it carries its number, counted from 1.
const QByteArray FourLinks(
    "4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n");

// A link file in a folder of its own, and the keepings that run on it one
// after another as the windows of successive starts do: each start finds the
// one before gone as a crash takes it, without a save.
class KeptFile {
public:
    // Holding these bytes, none when null.
    explicit KeptFile(const QByteArray &bytes = ThreeLinks)
    {
        // Null and empty differ here: a null array leaves the path free, for a missing file, a
        // folder or a symbolic link, while an empty but non-null one would write a file of no
        // bytes.
        if (!bytes.isNull())
            folder.write(bytes);
    }

    // Stands for one start of the program. The reference returned is good until the next start()
    // or crash(), which destroys the keeping behind it. Keeping may be a subclass, made with the
    // same four constructor arguments.
    template <typename Keeping = LinkKeeping>
    Keeping &start(bool keepsJournal = true, const QString &unheldLock = QString())
    {
        // The old keeping has to go before the new one is made, or two would run on the same file
        // at once, which is not what successive starts do.
        keeping.reset();
        auto started = std::make_unique<Keeping>(store, keepsJournal, nullptr, unheldLock);
        Keeping &made = *started;
        // Handed over before load(), so that a load that throws still leaves the keeping reachable
        // through the member; aLoadThatFailsKeepsTheFileAsItWas goes on with it from there.
        keeping = std::move(started);
        made.load();
        return made;
    }

    // Destroys the keeping with neither save() nor discard(), so the tests rely on its destructor
    // leaving the journal and the link file as they are.
    void crash() { keeping.reset(); }

    // Built from the fixture's own path without following a symbolic link, so for a linked list
    // this is not where the journal lies.
    QString journal() const { return folder.path() + QStringLiteral(".journal"); }
    // The name that a journal which cannot be replayed is moved to; no shown save or later start
    // is expected to remove it.
    QString journalAside() const { return journal() + QStringLiteral(".bak"); }
    bool hasJournal() const { return QFile::exists(journal()); }
    QByteArray file() const { return folder.read(); }
    // Hidden files are listed too, so that a leftover with a leading dot cannot slip past a test
    // that expects a single file.
    QStringList folderFiles() const
    {
        return QDir(folder.dirPath()).entryList(QDir::Files | QDir::Hidden);
    }

    // The order of these three members matters. The store is built from the folder's path, so the
    // folder comes first; destruction runs the other way, so the keeping goes before the store it
    // was given, and the folder last.
    const LinkFileFixture folder;
    FailingStore store { folder.path() };
    std::unique_ptr<LinkKeeping> keeping;
};

QStringList namesIn(LinkKeeping &keeping)
{
    return keeping.links().names().toStringList();
}

QStringList urlsIn(LinkKeeping &keeping)
{
    return keeping.links().urls().toStringList();
}

// A keeping whose journal records cannot be built, as when a long text's
// finds no memory.
class RecordFailingKeeping : public LinkKeeping {
public:
    using LinkKeeping::LinkKeeping;

    // How many of the next records are still to fail; at 0 the class behaves as its base does.
    int failingRecords = 0;

protected:
    // Counts down before it throws, so a count of 1 fails one record and lets the next through.
    // The exception leaves through the add(), replace() or remove() that was being recorded.
    void recording() override
    {
        if (failingRecords > 0) {
            --failingRecords;
            throw std::bad_alloc();
        }
    }
};

} // namespace

// Qt Test runs the private slots as tests. One whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once for each row, with a new KeptFile
// and so a new folder each time.
class TestLinkKeeping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsTheFileAndSaysWhatItCouldNotRead_data();
    void loadsTheFileAndSaysWhatItCouldNotRead();
    void takesTheFileAsReadAhead();
    void eachChangeIsKeptUntilTheSave_data();
    void eachChangeIsKeptUntilTheSave();
    void aCrashLosesNoChange_data();
    void aCrashLosesNoChange();
    void changesAfterTheReplayAreKeptToo();
    void textsComeBackByteForByte();
    void aJournalOfAnotherListIsKeptAside_data();
    void aJournalOfAnotherListIsKeptAside();
    void aJournalWithoutAChangeGoesWithoutAWord_data();
    void aJournalWithoutAChangeGoesWithoutAWord();
    void aDamagedJournalIsKeptAsideAndCounted_data();
    void aDamagedJournalIsKeptAsideAndCounted();
    void withoutTheLockTheUserIsTold();
    void aReadOnlyFolderShowsItsPendingJournal();
    void aJournalThatCannotBeWrittenIsToldOnce_data();
    void aJournalThatCannotBeWrittenIsToldOnce();
    void theJournalLiesBesideTheFileALinkLeadsTo();
    void aChangeWhoseRecordFailsIsNotMade_data();
    void aChangeWhoseRecordFailsIsNotMade();
    void anotherProgramsChangeIsKeptAsABackup_data();
    void anotherProgramsChangeIsKeptAsABackup();
    void aFailedSaveAsksAndADiscardDropsTheJournal();
    void aSaveTriedAgainSavesAndEndsTheJournal_data();
    void aSaveTriedAgainSavesAndEndsTheJournal();
    void changesAfterAFailedSaveAreKeptToo();
    void aSaveNotOnDiskKeepsTheJournal();
    void aJournalWhoseSaveIsInPlaceGoesWithoutAWord();
    void aLoadThatFailsKeepsTheFileAsItWas();
    void aSaveCutShortLeavesNothingBehind_data();
    void aSaveCutShortLeavesNothingBehind();
    void nothingChangedNothingToAsk();
};

void TestLinkKeeping::loadsTheFileAndSaysWhatItCouldNotRead_data()
{
    QTest::addColumn<QByteArray>("file"); // none when null
    QTest::addColumn<bool>("folderInstead");
    QTest::addColumn<QStringList>("names");
    // A piece of the opening notice; an empty text means that no notice at all may be given.
    QTest::addColumn<QString>("notice");

    QTest::newRow("no file") << QByteArray() << false << QStringList() << "";
    QTest::newRow("three links") << ThreeLinks << false << QStringList { "a", "b", "c" } << "";
    // The count promises three links, but the second breaks off after its name. Just "a" is whole,
    // so the list holds one link and the notice says that something is lacking.
    QTest::newRow("cut short") << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\"") << false
                               << QStringList { "a" } << "Not all of ";
    // The length is given because every second byte of the text is a NUL, where a plain C string
    // would end: 2 bytes of mark, 6 for the count line and 22 for the link make 30. The mark
    // stands in a literal of its own, since a hex escape takes in the digits after it and would
    // swallow the "1".
    QTest::newRow("UTF-16 with its mark, as Notepad's Unicode") << QByteArray(
        "\xFF\xFE"
        "1\0\r\0\n\0"
        "1\0,\0\"\0a\0\"\0,\0\"\0x\0\"\0\r\0\n\0",
        30) << false << QStringList { "a" } << " is in UTF-16. Tovrane read all of it";
    QTest::newRow("a folder in its place")
        << QByteArray() << true << QStringList() << " is not a regular file";
}

void TestLinkKeeping::loadsTheFileAndSaysWhatItCouldNotRead()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, folderInstead);
    QFETCH(QString, notice);
    KeptFile kept(file);
    // The row for this passes null bytes, so no file is in the way of the folder.
    if (folderInstead)
        QVERIFY(QDir().mkdir(kept.folder.path()));
    LinkKeeping &keeping = kept.start();
    // QTEST compares with the named column of the current row, which is why "names" is not fetched
    // above.
    QTEST(namesIn(keeping), "names");
    // Names and URLs are two lists matched by position. In the row cut short, a "b" kept without
    // its URL would show here as 2 against 1.
    QCOMPARE(keeping.links().urls().size(), keeping.links().names().size());
    const QString told = keeping.openingNotice();
    QVERIFY2(notice.isEmpty() ? told.isEmpty() : told.contains(notice), qPrintable(told));
}

void TestLinkKeeping::takesTheFileAsReadAhead()
{
    KeptFile kept;
    // Made directly and not by start(), which would call load() without a reader.
    LinkKeeping keeping(kept.store, true);
    keeping.load([&] {
        LinkStore::Loaded loaded = kept.store.load();
        // The names are swapped for ones that the file does not hold while the URLs stay as read.
        // Had the keeping read the file itself, "a", "b", "c" would show instead.
        loaded.names = TextList({ "read", "ahead", "here" });
        return std::optional<LinkStore::Loaded>(std::move(loaded));
    });
    QCOMPARE(namesIn(keeping), QStringList({ "read", "ahead", "here" }));
    QCOMPARE(urlsIn(keeping), QStringList({ "x", "y", "z" }));
}

void TestLinkKeeping::eachChangeIsKeptUntilTheSave_data()
{
    // Picks the call to make; replace and remove act on position 1, counted from 0, which is "b".
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("add") << "add"
                         << QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n"
                                       "4,\"n\",\"u\"\r\n");
    QTest::newRow("replace") << "replace"
                             << QByteArray(
                                    "3\r\n1,\"a\",\"x\"\r\n2,\"n\",\"u\"\r\n3,\"c\",\"z\"\r\n");
    // The links are numbered anew on saving: "c" was 3 and becomes 2 once "b" is gone.
    QTest::newRow("remove") << "remove" << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"c\",\"z\"\r\n");
}

void TestLinkKeeping::eachChangeIsKeptUntilTheSave()
{
    QFETCH(QString, change);
    KeptFile kept;
    LinkKeeping &keeping = kept.start();
    // Starting alone makes no journal; the first change does.
    QVERIFY(!kept.hasJournal());
    const QString told = change == "add" ? keeping.add("n", "u")
        : change == "replace"            ? keeping.replace(1, "n", "u")
                                         : keeping.remove(1);
    // A change returns what the user has to be told, and an empty text when there is nothing to
    // tell.
    QCOMPARE(told, QString());
    QVERIFY(kept.hasJournal());
    // The change is in the journal alone so far: the link file keeps its old bytes until save().
    QCOMPARE(kept.file(), ThreeLinks);

    const LinkKeeping::SaveAttempt attempt = keeping.save();
    QVERIFY(attempt.saved);
    QCOMPARE(attempt.notice, QString());
    QTEST(kept.file(), "saved");
    QVERIFY(!kept.hasJournal());
}

void TestLinkKeeping::aCrashLosesNoChange_data()
{
    QTest::addColumn<QByteArray>("file"); // none when null
    // Positions count from 0 in the list as it stands at that step, so with three links loaded the
    // added "d" is at 3.
    QTest::addColumn<int>("edited"); // after "d", "w" is added
    QTest::addColumn<int>("deleted"); // after the edit
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("saved");

    // The quotes are there to be doubled in the saved file: new "url" is written as "new ""url""".
    const QString url = "new \"url\"";
    // The add makes the list "d", the edit and the delete both hit position 0, and an empty list
    // is left, which is saved as a count of 0 and not as a missing file.
    QTest::newRow("no file, the added one edited and deleted")
        << QByteArray() << 0 << 0 << QStringList() << QStringList() << QByteArray("0\r\n");
    QTest::newRow("first edited, last deleted")
        << ThreeLinks << 0 << 3 << QStringList { "a", "b", "c" } << QStringList { url, "y", "z" }
        << QByteArray("3\r\n1,\"a\",\"new \"\"url\"\"\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");
    // After the add the list is a, b, c, d. Position 0 gets the new URL, then position 1, "b",
    // goes, which moves "c" and "d" up by one.
    QTest::newRow("first edited, middle deleted")
        << ThreeLinks << 0 << 1 << QStringList { "a", "c", "d" } << QStringList { url, "z", "w" }
        << QByteArray("3\r\n1,\"a\",\"new \"\"url\"\"\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n");
    QTest::newRow("middle edited, middle deleted")
        << ThreeLinks << 1 << 2 << QStringList { "a", "b", "d" } << QStringList { "x", url, "w" }
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"new \"\"url\"\"\"\r\n3,\"d\",\"w\"\r\n");
    // The edit hits the link added just before it, so the replay has to make the add before the
    // edit. Deleting position 0 afterwards moves the edited link from 3 to 2.
    QTest::newRow("last edited, first deleted")
        << ThreeLinks << 3 << 0 << QStringList { "b", "c", "d" } << QStringList { "y", "z", url }
        << QByteArray("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"new \"\"url\"\"\"\r\n");
}

// The keeping goes as a crash would take it, without a save; the next one
// on the file makes every change again, says so, and its save ends the
// journal.
void TestLinkKeeping::aCrashLosesNoChange()
{
    QFETCH(QByteArray, file);
    QFETCH(int, edited);
    QFETCH(int, deleted);
    QFETCH(QByteArray, saved);
    KeptFile kept(file);
    LinkKeeping &crashing = kept.start();
    QCOMPARE(crashing.add("d", "w"), QString());
    // An Edit of the URL alone, as the window makes one.
    QCOMPARE(
        crashing.replace(edited, crashing.links().names().at(edited), "new \"url\""), QString());
    QCOMPARE(crashing.remove(deleted), QString());
    QVERIFY(kept.hasJournal());
    kept.crash();
    // Where there was no file before, the crashed run must not have made one either.
    QCOMPARE(kept.folder.exists(), !file.isNull());
    QCOMPARE(kept.file(), file);

    LinkKeeping &next = kept.start();
    QTEST(namesIn(next), "names");
    QTEST(urlsIn(next), "urls");
    const QString told = next.openingNotice();
    // The notice counts the changes made, not their net effect: in the row without a file the
    // three cancel out, and still 3 are told.
    QVERIFY2(told.startsWith("Tovrane was not closed properly last time. The 3 changes made then "
                             "(1 added, 1 changed, 1 deleted) are back in the list"),
        qPrintable(told));
    const LinkKeeping::SaveAttempt attempt = next.save();
    QVERIFY(attempt.saved);
    QCOMPARE(attempt.notice, QString());
    QCOMPARE(kept.file(), saved);
    QVERIFY(!kept.hasJournal());
}

void TestLinkKeeping::changesAfterTheReplayAreKeptToo()
{
    KeptFile kept;
    // The next start() destroys this keeping unsaved, so no crash() is needed in between.
    kept.start().remove(0);
    LinkKeeping &second = kept.start();
    QVERIFY2(second.openingNotice().contains("The change made then (1 deleted) is back"),
        qPrintable(second.openingNotice()));
    // Made on the replayed list b, c. The journal now has to carry both the Delete of the crashed
    // run and this Add, or the third start would lose one of them.
    second.add("d", "w");

    LinkKeeping &third = kept.start();
    QCOMPARE(namesIn(third), QStringList({ "b", "c", "d" }));
    // Both runs' changes count as one set, although the second run ended without a save as well.
    QVERIFY2(
        third.openingNotice().contains("The 2 changes made then (1 added, 1 deleted) are back"),
        qPrintable(third.openingNotice()));
    QVERIFY(third.save().saved);
    QCOMPARE(kept.file(), QByteArray("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n"));
    QVERIFY(!kept.hasJournal());
}

void TestLinkKeeping::textsComeBackByteForByte()
{
    // With no link file, whatever the second start shows can have come from the journal alone.
    KeptFile kept(QByteArray {});
    // U+FEFF at the start of a text is what a decoder may take for a byte order mark and drop. The
    // URL holds a NUL and a lone carriage return, which would break a journal that ended its texts
    // at either.
    const QString name = QStringLiteral("\uFEFFpasted");
    const QString url = QStringLiteral("https://a.example/") + QChar(0) + QStringLiteral("\rx");
    LinkKeeping &crashing = kept.start();
    crashing.add(name, "https://old.example/");
    crashing.replace(0, name, url);
    // Looked at before the crash too, so that a mark lost on the way into the list is not blamed
    // on the replay.
    QCOMPARE(namesIn(crashing), QStringList { name });

    LinkKeeping &next = kept.start();
    QCOMPARE(namesIn(next), QStringList { name });
    QCOMPARE(urlsIn(next), QStringList { url });
}

void TestLinkKeeping::aJournalOfAnotherListIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("beforeTheChange"); // else after the crash
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QStringList>("names");

    // Both lists have three links, so the count cannot tell them apart. Replayed regardless, the
    // Delete at position 1 would take "q" where "b" was meant.
    QTest::newRow("another list written after the crash")
        << ThreeLinks << 1 << false
        << QByteArray("3\r\n1,\"o\",\"p\"\r\n2,\"q\",\"r\"\r\n3,\"s\",\"t\"\r\n")
        << QStringList { "o", "q", "s" };
    // A Delete of "a" must not come back as one of "c".
    QTest::newRow("the same size written over before the first change")
        << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"c\",\"z\"\r\n") << 0 << true
        << QByteArray("2\r\n1,\"c\",\"z\"\r\n2,\"a\",\"x\"\r\n") << QStringList { "c", "a" };
}

// Another program, or another copy, wrote the file since it was loaded: the
// journal's positions are of a list that is gone.
void TestLinkKeeping::aJournalOfAnotherListIsKeptAside()
{
    QFETCH(QByteArray, loaded);
    QFETCH(int, deleted);
    QFETCH(bool, beforeTheChange);
    QFETCH(QByteArray, other);
    KeptFile kept(loaded);
    LinkKeeping &crashing = kept.start();
    if (beforeTheChange)
        kept.folder.write(other);
    crashing.remove(deleted);
    kept.crash();
    // Read before the next start, to check below that the journal was moved aside byte for byte
    // and not written anew.
    const QByteArray journal = LinkFileFixture::readFile(kept.journal());
    QVERIFY(!journal.isEmpty());
    if (!beforeTheChange)
        kept.folder.write(other);

    LinkKeeping &next = kept.start();
    QTEST(namesIn(next), "names");
    const QString told = next.openingNotice();
    QVERIFY2(told.startsWith(QStringLiteral("Tovrane was not closed properly last time, and %1 "
                                            "no longer holds the list it had then.")
                                 .arg(QDir::toNativeSeparators(kept.folder.path()))),
        qPrintable(told));
    QVERIFY2(told.contains("The change made then is not made again, so that it does not land on "
                           "the wrong link; it is kept in Tovrane.txt.journal.bak."),
        qPrintable(told));
    QCOMPARE(LinkFileFixture::readFile(kept.journalAside()), journal);
    QVERIFY(!kept.hasJournal());
    // Nothing was replayed, so the save leaves the other program's bytes as they are, and it must
    // not clear away the journal kept aside.
    QVERIFY(next.save().saved);
    QCOMPARE(kept.file(), other);
    QVERIFY(QFile::exists(kept.journalAside()));
}

void TestLinkKeeping::aJournalWithoutAChangeGoesWithoutAWord_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("on the file it was made on") << ThreeLinks;
    QTest::newRow("on another file") << QByteArray("1\r\n1,\"o\",\"p\"\r\n");
}

// A journal that holds no change has nothing of the user's to keep, on the
// file it was made on or another.
void TestLinkKeeping::aJournalWithoutAChangeGoesWithoutAWord()
{
    QFETCH(QByteArray, file);
    KeptFile kept;
    kept.start().add("d", "w");
    kept.crash();
    // The opening line and the first record.
    const QByteArray journal = LinkFileFixture::readFile(kept.journal()).left(18 + 41);
    kept.folder.write(file);
    LinkFileFixture::writeFile(kept.journal(), journal);

    LinkKeeping &next = kept.start();
    // Gone at the start already, before any save.
    QVERIFY(!kept.hasJournal());
    QCOMPARE(next.openingNotice(), QString());
    const LinkKeeping::SaveAttempt attempt = next.save();
    QVERIFY(attempt.saved);
    QCOMPARE(attempt.notice, QString());
    QCOMPARE(kept.file(), file);
    // No .bak either: neither the journal nor the link file was kept aside for nothing.
    QCOMPARE(kept.folderFiles(), QStringList { "Tovrane.txt" });
}

void TestLinkKeeping::aDamagedJournalIsKeptAsideAndCounted_data()
{
    // Counted back from the last byte, so the rows need not know how long the journal's beginning
    // is.
    QTest::addColumn<int>("damagedAt"); // from the end
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("notice");
    // Whether a file is at the journal's name after the start. In the read-only row that is the
    // damaged journal itself, which could not be moved.
    QTest::addColumn<bool>("newJournal");
    QTest::addColumn<bool>("readOnlyFolder"); // so that the journal cannot be moved aside
    // The journal ends in three Deletes of 8 + 1 + 8 + 8 bytes each.
    QTest::newRow("the first change")
        << 3 * 25 - 12 << QStringList { "a", "b", "c", "d" }
        << "Tovrane was not closed properly last time. 3 changes could not be read back from the "
           "journal, which is kept as Tovrane.txt.journal.bak."
        << false << false;
    // 50 - 12 = 38 from the end is byte 12 of the second record. The first Delete, of "d", is made
    // again. The third record is whole but is not used, since its position holds only after the
    // second: two changes are lost, not one.
    QTest::newRow("the middle change")
        << 2 * 25 - 12 << QStringList { "a", "b", "c" }
        << "The change made then (1 deleted) is back in the list, and is saved to " << true
        << false;
    // 75 + 20 = 95 from the end is 20 bytes before the first Delete, in the record that precedes
    // the changes. Without it none of the changes can be placed, so the notice gives no count.
    QTest::newRow("the first record")
        << 3 * 25 + 20 << QStringList { "a", "b", "c", "d" }
        << "Tovrane.txt.journal is not a journal of changes that Tovrane can read, so none of the "
           "changes it may hold could be made again. It is kept as Tovrane.txt.journal.bak."
        << false << false;
    // No new journal is tried in its place, which would fail on its name.
    QTest::newRow("the middle change, in a folder that cannot be written")
        << 2 * 25 - 12 << QStringList { "a", "b", "c" }
        << "The change made then (1 deleted) is back in the list, and stays in "
           "Tovrane.txt.journal until the list can be saved. 2 more changes could not be read "
           "back from the journal, which is left where it is. Until it is moved away, the links "
           "added, changed or deleted now are kept only until the window closes.\n\nTovrane "
           "cannot save the list in "
        << true << true;
}

// Nothing of the user's is removed: a journal with a damaged byte is kept
// aside, and the changes before the damage come back.
void TestLinkKeeping::aDamagedJournalIsKeptAsideAndCounted()
{
    QFETCH(int, damagedAt);
    QFETCH(QString, notice);
    QFETCH(bool, newJournal);
    QFETCH(bool, readOnlyFolder);
    KeptFile kept(FourLinks);
    LinkKeeping &crashing = kept.start();
    // a, b, c, d becomes a, b, c, then b, c, then "c" alone. The last two calls name the same
    // position but different links, so their order matters.
    crashing.remove(3);
    crashing.remove(0);
    crashing.remove(0);
    kept.crash();
    QByteArray journal = LinkFileFixture::readFile(kept.journal());
    // Flipping one bit is sure to change the byte, whatever it was, and leaves the journal's
    // length as it is.
    journal[journal.size() - damagedAt] = char(journal.at(journal.size() - damagedAt) ^ 0x10);
    LinkFileFixture::writeFile(kept.journal(), journal);

    {
        // Null in the rows with a writable folder. The block ends the read-only state before the
        // last start, which has to move files and save.
        std::unique_ptr<ReadOnlyPlace> readOnly;
        if (readOnlyFolder) {
            readOnly = std::make_unique<ReadOnlyPlace>(kept.folder.dirPath());
            if (!readOnly->applied())
                TOVRANE_SKIP("The folder cannot be made read-only here.");
        }
        LinkKeeping &next = kept.start();
        QTEST(namesIn(next), "names");
        QVERIFY2(next.openingNotice().contains(notice), qPrintable(next.openingNotice()));
        // The bytes are compared with the damaged journal, which shows that it was neither mended
        // nor cut on the way.
        QCOMPARE(LinkFileFixture::readFile(readOnlyFolder ? kept.journal() : kept.journalAside()),
            journal);
        QCOMPARE(kept.hasJournal(), newJournal);
    }
    // The changes that came back are kept again, and a crash now loses none.
    LinkKeeping &again = kept.start();
    QTEST(namesIn(again), "names");
    QVERIFY(again.save().saved);
    QVERIFY(!kept.hasJournal());
    QVERIFY(QFile::exists(kept.journalAside()));
}

// Without the lock the keeping keeps no journal, says so, and makes a
// journal left there again on the list.
void TestLinkKeeping::withoutTheLockTheUserIsTold()
{
    KeptFile kept;
    kept.start().add("d", "w");
    kept.crash();
    const QByteArray journal = LinkFileFixture::readFile(kept.journal());
    // False turns the journal off, and the path is the lock that the notice names.
    LinkKeeping &unlocked = kept.start(false, kept.folder.dirPath() + "/Tovrane.lock");
    const QString told = unlocked.openingNotice();
    QVERIFY2(told.contains("Tovrane.lock, which keeps a second Tovrane off the same list, so it "
                           "keeps no journal: the links added, changed or deleted now are kept "
                           "only until the window closes"),
        qPrintable(told));
    QVERIFY2(told.contains("The change made then (1 added) is back in the list"), qPrintable(told));
    QCOMPARE(unlocked.links().size(), 4);
    // Nothing is told here although no journal holds the change: the opening notice has said so
    // already.
    QCOMPARE(unlocked.add("e", "v"), QString());
    // The old journal still holds just the crashed run's Add. With "e" written to it, a run
    // without the lock would be changing a journal that another may be using.
    QCOMPARE(LinkFileFixture::readFile(kept.journal()), journal);
    QVERIFY(unlocked.save().saved);
    // The saved file now holds the crashed run's change, so its journal has served, even though
    // this run kept none of its own.
    QVERIFY(!kept.hasJournal());
    QCOMPARE(kept.file(),
        QByteArray("5\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n"
                   "5,\"e\",\"v\"\r\n"));
}

// Nothing can be saved there, but the crashed run's changes are shown and
// stay in the journal for a start that can save them.
void TestLinkKeeping::aReadOnlyFolderShowsItsPendingJournal()
{
    KeptFile kept;
    kept.start().add("d", "w");
    kept.crash();
    const QByteArray journal = LinkFileFixture::readFile(kept.journal());
    {
        const ReadOnlyPlace readOnly(kept.folder.dirPath());
        if (!readOnly.applied())
            TOVRANE_SKIP("The folder cannot be made read-only here.");
        LinkKeeping &next = kept.start();
        QCOMPARE(next.links().size(), 4);
        const QString told = next.openingNotice();
        // The start of the notice is compared across the blank line, which fixes the order: first
        // what came back, then that nothing can be saved here.
        QVERIFY2(told.startsWith("Tovrane was not closed properly last time. The change made "
                                 "then (1 added) is back in the list, and stays in "
                                 "Tovrane.txt.journal until the list can be saved.\n\nTovrane "
                                 "cannot save the list in "),
            qPrintable(told));
        QVERIFY(!next.save().saved);
        // In a folder that can be written, discard() removes the journal. Here the crashed run's
        // changes have to be left in it byte for byte.
        next.discard();
    }
    QCOMPARE(kept.file(), ThreeLinks);
    QCOMPARE(LinkFileFixture::readFile(kept.journal()), journal);
}

void TestLinkKeeping::aJournalThatCannotBeWrittenIsToldOnce_data()
{
    // The full disk is acted out by a limit on file size, which the other row does not need.
    QTest::addColumn<bool>("fullDisk"); // else a folder takes the journal's name
    QTest::newRow("a folder in its place") << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a full disk") << true;
#endif
}

void TestLinkKeeping::aJournalThatCannotBeWrittenIsToldOnce()
{
    QFETCH(bool, fullDisk);
    KeptFile kept;
    LinkKeeping &keeping = kept.start();
    // Made after the start, so that the trouble is first met by a change and told in that change's
    // return value, not in the opening notice.
    if (!fullDisk)
        QVERIFY(QDir(kept.folder.dirPath()).mkdir("Tovrane.txt.journal"));
    {
#ifdef Q_OS_UNIX
        std::unique_ptr<FileSizeLimit> limit;
        if (fullDisk)
            limit = std::make_unique<FileSizeLimit>(20);
#endif
        const QString told = keeping.add("d", "w");
        QVERIFY2(told.startsWith("Tovrane cannot keep the changes in "), qPrintable(told));
        QVERIFY2(
            told.contains("a crash or power cut before then would lose them"), qPrintable(told));
        // The changes are still made in the list though no journal holds them, and the trouble is
        // not told a second time.
        QCOMPARE(keeping.remove(0), QString());
        QCOMPARE(keeping.add("e", "v"), QString());
    }
    QCOMPARE(keeping.links().size(), 4);
    // The limit has gone with the block above; the saved file takes 3 + 4 * 11 = 47 bytes and
    // would not have fitted under it.
    QVERIFY(keeping.save().saved);
    QCOMPARE(kept.file(),
        QByteArray("4\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n4,\"e\",\"v\"\r\n"));
    // The folder at the journal's name is not the keeping's own, so a save that ends the journal
    // has to leave it there.
    QCOMPARE(QFileInfo(kept.journal()).isDir(), !fullDisk);
}

void TestLinkKeeping::theJournalLiesBesideTheFileALinkLeadsTo()
{
#ifdef Q_OS_UNIX
    // Null bytes leave the path free for the symbolic link made below.
    KeptFile kept(QByteArray {});
    const LinkFileFixture elsewhere;
    const QString target = elsewhere.dirPath() + "/links.txt";
    LinkFileFixture::writeFile(target, ThreeLinks);
    QVERIFY(QFile::link(target, kept.folder.path()));
    kept.start().add("d", "w");
    // Beside the target, a start that reaches the list by another link finds the same journal.
    // hasJournal() looks beside the link, where nothing may be.
    QVERIFY(QFile::exists(target + ".journal"));
    QVERIFY(!kept.hasJournal());

    LinkKeeping &next = kept.start();
    QCOMPARE(next.links().size(), 4);
    QVERIFY(next.save().saved);
    QVERIFY(!QFile::exists(target + ".journal"));
    // The save has to write to the target; a new file put over the link itself would leave the
    // target with the old list.
    QVERIFY(QFileInfo(kept.folder.path()).isSymLink());
#else
    TOVRANE_SKIP("Symbolic links are a Unix matter here.");
#endif
}

void TestLinkKeeping::aChangeWhoseRecordFailsIsNotMade_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("add") << "add";
    QTest::newRow("replace") << "replace";
    QTest::newRow("remove") << "remove";
}

// Neither the list nor the journal holds the change that failed, so the
// changes after it land where they were made once a crash replays them.
void TestLinkKeeping::aChangeWhoseRecordFailsIsNotMade()
{
    QFETCH(QString, change);
    KeptFile kept;
    auto &crashing = kept.start<RecordFailingKeeping>();
    // Makes the journal first, so that the failure below meets one already in use.
    QCOMPARE(crashing.add("warm", "w"), QString());
    crashing.failingRecords = 1;
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
        change == "add"           ? crashing.add("big", "B")
            : change == "replace" ? crashing.replace(1, "big", "B")
                                  : crashing.remove(1));
    QCOMPARE(namesIn(crashing), QStringList({ "a", "b", "c", "warm" }));
    QCOMPARE(urlsIn(crashing), QStringList({ "x", "y", "z", "w" }));
    // The list becomes a, b, c, warm, d, and remove(2) then takes "c". Had the failed remove(1)
    // stayed in the journal, the replay would have a, c, warm, d at that point and take "warm"
    // instead.
    QCOMPARE(crashing.add("d", "v"), QString());
    QCOMPARE(crashing.remove(2), QString());
    QCOMPARE(namesIn(crashing), QStringList({ "a", "b", "warm", "d" }));

    LinkKeeping &next = kept.start();
    QCOMPARE(namesIn(next), QStringList({ "a", "b", "warm", "d" }));
    QCOMPARE(urlsIn(next), QStringList({ "x", "y", "w", "v" }));
    const QString told = next.openingNotice();
    // Two Adds and one Delete; the change that failed is not counted.
    QVERIFY2(told.startsWith("Tovrane was not closed properly last time. The 3 changes made then "
                             "(2 added, 1 deleted) are back in the list"),
        qPrintable(told));
}

void TestLinkKeeping::anotherProgramsChangeIsKeptAsABackup_data()
{
    QTest::addColumn<QByteArray>("otherProgramWrites"); // nothing when null
    QTest::addColumn<QString>("notice");

    QTest::newRow("unchanged") << QByteArray() << "";
    QTest::newRow("changed by another program")
        << QByteArray("1\r\n1,\"o\",\"p\"\r\n")
        << "was changed by another program while Tovrane was open. The list in the window is "
           "saved in its place; the file as the other program left it is kept as Tovrane.txt.bak.";
    // Bytes are what counts, not the time of writing: a file rewritten with what was loaded raises
    // no notice and needs no backup.
    QTest::newRow("written again with the same bytes") << ThreeLinks << "";
}

void TestLinkKeeping::anotherProgramsChangeIsKeptAsABackup()
{
    QFETCH(QByteArray, otherProgramWrites);
    QFETCH(QString, notice);
    KeptFile kept;
    LinkKeeping &keeping = kept.start();
    keeping.add("d", "w");
    if (!otherProgramWrites.isNull())
        kept.folder.write(otherProgramWrites);

    const LinkKeeping::SaveAttempt attempt = keeping.save();
    QVERIFY(attempt.saved);
    QVERIFY2(notice.isEmpty() ? attempt.notice.isEmpty() : attempt.notice.endsWith(notice),
        qPrintable(attempt.notice));
    // The list in the window wins in each row; what the other program wrote survives in the backup
    // alone.
    QCOMPARE(kept.file(), FourLinks);
    const QString backup = kept.folder.path() + QStringLiteral(".bak");
    // The backup and the notice go together: neither may appear without the other.
    QCOMPARE(QFile::exists(backup), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(LinkFileFixture::readFile(backup), otherProgramWrites);
}

void TestLinkKeeping::aFailedSaveAsksAndADiscardDropsTheJournal()
{
    KeptFile kept;
    // The store throws on its next save. LinkKeeping::save() has to turn that into an attempt that
    // is not saved, with the reason in its notice, and not let the exception out.
    kept.store.throwingSaves = 1;
    LinkKeeping &keeping = kept.start();
    keeping.remove(0);

    const LinkKeeping::SaveAttempt failed = keeping.save();
    QVERIFY(!failed.saved);
    QVERIFY2(
        failed.notice.startsWith("The links could not be saved to "), qPrintable(failed.notice));
    QVERIFY(failed.notice.contains("An unexpected failure (the disk went away)."));
    // Kept while the user has yet to answer, since a crash at this point must not lose the Delete.
    QVERIFY(kept.hasJournal());
    QCOMPARE(kept.file(), ThreeLinks);

    keeping.discard();
    // With the journal gone, the next start has nothing to replay, so the Delete that was given up
    // does not come back.
    QVERIFY(!kept.hasJournal());
    QCOMPARE(kept.file(), ThreeLinks);
}

void TestLinkKeeping::aSaveTriedAgainSavesAndEndsTheJournal_data()
{
    QTest::addColumn<bool>("inPlace"); // else it threw before it wrote anything

    QTest::newRow("after one that threw") << false;
    // Its new file is then neither kept as the original nor taken for
    // another program's.
    QTest::newRow("after one put in place, not known to be on disk") << true;
}

void TestLinkKeeping::aSaveTriedAgainSavesAndEndsTheJournal()
{
    QFETCH(bool, inPlace);
    KeptFile kept;
    (inPlace ? kept.store.unsyncedSaves : kept.store.throwingSaves) = 1;
    LinkKeeping &keeping = kept.start();
    keeping.add("d", "w");
    QVERIFY(!keeping.save().saved);
    QVERIFY(kept.hasJournal());
    // An attempt counts as not saved even when its file is already in place: the row with inPlace
    // finds the new list here, the other still the old one.
    QCOMPARE(kept.file(), inPlace ? FourLinks : ThreeLinks);

    // In the row with inPlace the file no longer holds what was loaded, yet the keeping wrote it
    // itself. It must not be taken for another program's work, hence no notice and no .bak below.
    const LinkKeeping::SaveAttempt again = keeping.save();
    QVERIFY(again.saved);
    QCOMPARE(again.notice, QString());
    QCOMPARE(kept.file(), FourLinks);
    QVERIFY(!kept.hasJournal());
    QCOMPARE(kept.folderFiles(), QStringList { "Tovrane.txt" });
}

// While the question of a failed save is up, and after the user keeps the
// window open, a crash loses nothing either.
void TestLinkKeeping::changesAfterAFailedSaveAreKeptToo()
{
    KeptFile kept;
    kept.store.failingSaves = 1;
    LinkKeeping &keeping = kept.start();
    keeping.add("d", "w");
    const LinkKeeping::SaveAttempt failed = keeping.save();
    QVERIFY(!failed.saved);
    QVERIFY2(failed.notice.contains("No space left on device"), qPrintable(failed.notice));
    QVERIFY(kept.hasJournal());
    QCOMPARE(kept.file(), ThreeLinks);
    // Goes into the journal that outlived the failed save, behind the Add of "d", so the next
    // start replays both onto the three links.
    keeping.add("e", "v");

    LinkKeeping &next = kept.start();
    QCOMPARE(namesIn(next), QStringList({ "a", "b", "c", "d", "e" }));
    QVERIFY(next.save().saved);
    QVERIFY(!kept.hasJournal());
}

// The file in place holds the changes so far, but is not known to be on
// disk: the journal stays while the question is up. Those made after the
// question are of that file, and come back onto it after a crash.
void TestLinkKeeping::aSaveNotOnDiskKeepsTheJournal()
{
    KeptFile kept;
    kept.store.unsyncedSaves = 1;
    LinkKeeping &keeping = kept.start();
    keeping.add("d", "w");
    QVERIFY(!keeping.save().saved);
    QCOMPARE(kept.file(), FourLinks);
    QVERIFY(kept.hasJournal());
    // Recorded against the file now in place, a, b, c, d. The next start replays this one change
    // and gets b, c, d; with the Add replayed as well, "d" would be there twice.
    keeping.remove(0);

    LinkKeeping &next = kept.start();
    QCOMPARE(namesIn(next), QStringList({ "b", "c", "d" }));
    QVERIFY2(next.openingNotice().contains("The change made then (1 deleted)"),
        qPrintable(next.openingNotice()));
    QVERIFY(next.save().saved);
    QVERIFY(!kept.hasJournal());
}

// Killed after the save put its file in place and before the journal went:
// the file holds every change, and the next start says nothing.
void TestLinkKeeping::aJournalWhoseSaveIsInPlaceGoesWithoutAWord()
{
    KeptFile kept;
    kept.store.unsyncedSaves = 1;
    LinkKeeping &keeping = kept.start();
    keeping.add("d", "w");
    keeping.remove(0);
    QVERIFY(!keeping.save().saved);
    kept.crash();
    // Three links again, as many as before the changes, so the count alone cannot show that the
    // file already holds them.
    const QByteArray saved("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n");
    QCOMPARE(kept.file(), saved);
    QVERIFY(kept.hasJournal());

    LinkKeeping &next = kept.start();
    QCOMPARE(namesIn(next), QStringList({ "b", "c", "d" }));
    // Checked before the save. The file no longer is the list the journal began on, but it is what
    // its changes lead to, so the journal is dropped and not kept aside as one of another list.
    QVERIFY(!kept.hasJournal());
    QCOMPARE(next.openingNotice(), QString());
    const LinkKeeping::SaveAttempt attempt = next.save();
    QVERIFY(attempt.saved);
    QCOMPARE(attempt.notice, QString());
    QCOMPARE(kept.folderFiles(), QStringList { "Tovrane.txt" });
}

// Whatever the list shows then, the file may hold more: its replacement
// keeps it.
void TestLinkKeeping::aLoadThatFailsKeepsTheFileAsItWas()
{
    KeptFile kept;
    kept.store.throwingLoads = 1;
    // The exception comes out of load(), by which time KeptFile already owns the keeping; the next
    // line relies on that.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, kept.start());
    LinkKeeping &keeping = *kept.keeping;
    // The list is empty, but it must not pass for the file's true content, hence the notice that
    // not all was read.
    QCOMPARE(keeping.links().size(), 0);
    QVERIFY2(
        keeping.openingNotice().startsWith("Not all of "), qPrintable(keeping.openingNotice()));

    keeping.add("n", "u");
    QVERIFY(keeping.save().saved);
    QCOMPARE(kept.file(), QByteArray("1\r\n1,\"n\",\"u\"\r\n"));
    // Saving one link over a file never read would lose the other three, so the save first keeps
    // the file as .bak.
    QCOMPARE(LinkFileFixture::readFile(kept.folder.path() + QStringLiteral(".bak")), ThreeLinks);
}

void TestLinkKeeping::aSaveCutShortLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("journalLeft");
    QTest::addColumn<QByteArray>("leftover"); // the new file's bytes
    QTest::addColumn<bool>("removed");

    // 20 bytes are the count line, 3, the first link, 11, and 6 of the second, which therefore
    // breaks off before its URL. The journal holds the Add, so nothing is lost with this file.
    QTest::newRow("its changes in the journal") << true << FourLinks.left(20) << true;
    QTest::newRow("the list's own bytes") << false << ThreeLinks << true;
    // A whole list with a "d" that neither the link file nor a journal has. Removing it could lose
    // that link, so it stays and the user is told.
    QTest::newRow("another list, with no journal") << false << FourLinks << false;
}

// A save killed while it wrote its new file leaves it under a name of the
// program's own, which the next start removes once it holds nothing that
// the journal or the file does not.
void TestLinkKeeping::aSaveCutShortLeavesNothingBehind()
{
    QFETCH(bool, journalLeft);
    QFETCH(QByteArray, leftover);
    QFETCH(bool, removed);
    KeptFile kept;
    if (journalLeft) {
        kept.start().add("d", "w");
        kept.crash();
    }
    // The program's own names end in ".saving-" and eight letters or digits.
    const QString newFile = kept.folder.path() + QStringLiteral(".saving-k3v9x2a7");
    LinkFileFixture::writeFile(newFile, leftover);
    // The user's own files that only look alike stay.
    const QStringList alike = { QStringLiteral("Tovrane.txt.saving"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a7b"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a7.old"), QStringLiteral("Tovrane.txt.w7dhx48j") };
    const QDir folder(kept.folder.dirPath());
    for (const QString &name : alike)
        LinkFileFixture::writeFile(folder.filePath(name), leftover);

    LinkKeeping &next = kept.start();
    QCOMPARE(QFile::exists(newFile), !removed);
    for (const QString &name : alike)
        QVERIFY2(QFile::exists(folder.filePath(name)), qPrintable(name));
    // Four come from the replay of the journal. Without one it stays at three even when the
    // leftover holds four: links found in it are told of, not taken into the list.
    QCOMPARE(next.links().size(), journalLeft ? 4 : 3);
    const QString told = next.openingNotice();
    const QString leftIsTold = QStringLiteral(
        "Tovrane.txt.saving-k3v9x2a7 is left from a save of the list that was cut short, and may "
        "hold links that %1 lacks; it is left where it is.")
                                   .arg(QDir::toNativeSeparators(kept.folder.path()));
    // The notice about the leftover has to be there exactly when the file was left in place.
    QVERIFY2(told.contains(leftIsTold) == !removed, qPrintable(told));
}

// A save that fails when nothing was changed since the file was read loses
// nothing, and asks nothing.
void TestLinkKeeping::nothingChangedNothingToAsk()
{
    KeptFile kept;
    // Two, so that one throw is left for the second save even if the first one reaches the store.
    kept.store.throwingSaves = 2;
    LinkKeeping &keeping = kept.start();
    QVERIFY(keeping.save().saved);
    keeping.add("d", "w");
    // The same store now makes the attempt fail, which shows that the first one passed because
    // nothing was changed and not because saving worked.
    QVERIFY(!keeping.save().saved);
    QCOMPARE(kept.file(), ThreeLinks);
}

// Runs the slots without a GUI application, so no display is needed. The include below it brings
// in what moc generates for Q_OBJECT, which a class declared in a .cpp file needs there.
QTEST_GUILESS_MAIN(TestLinkKeeping)
#include "tst_link_keeping.moc"
