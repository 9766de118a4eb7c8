#include "failing_store.h"
#include "link_file_fixture.h"
#include "link_keeping/link_keeping.h"
#include "model/link_list.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <new>

namespace {

const QByteArray ThreeLinks("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");

QString journalOf(const QString &linkFile)
{
    return LinkJournal::pathFor(linkFile);
}

// A keeping whose journal records cannot be built, as when a long text's
// finds no memory.
class RecordFailingKeeping : public LinkKeeping {
public:
    using LinkKeeping::LinkKeeping;

    int failingRecords = 0;

protected:
    void recording() override
    {
        if (failingRecords > 0) {
            --failingRecords;
            throw std::bad_alloc();
        }
    }
};

} // namespace

class TestLinkKeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheFileAndSaysWhatItCouldNotRead_data();
    void loadsTheFileAndSaysWhatItCouldNotRead();
    void takesTheFileAsReadAhead();
    void eachChangeIsKeptUntilTheSave_data();
    void eachChangeIsKeptUntilTheSave();
    void aCrashLosesNoChange();
    void aChangeWhoseRecordFailsIsNotMade_data();
    void aChangeWhoseRecordFailsIsNotMade();
    void anotherProgramsChangeIsKeptAsABackup_data();
    void anotherProgramsChangeIsKeptAsABackup();
    void aFailedSaveAsksAndADiscardDropsTheJournal();
    void aSaveTriedAgainSavesAndEndsTheJournal();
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
    QTest::addColumn<QString>("notice");

    QTest::newRow("no file") << QByteArray() << false << QStringList() << "";
    QTest::newRow("three links") << ThreeLinks << false << QStringList{"a", "b", "c"} << "";
    QTest::newRow("cut short") << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\"") << false
                               << QStringList{"a"} << "Not all of ";
    QTest::newRow("UTF-16 with its mark, as Notepad's Unicode")
        << QByteArray("\xFF\xFE" "1\0\r\0\n\0" "1\0,\0\"\0a\0\"\0,\0\"\0x\0\"\0\r\0\n\0", 30)
        << false
        << QStringList{"a"} << " is in UTF-16. Tovrane read all of it";
    QTest::newRow("a folder in its place")
        << QByteArray() << true << QStringList() << " is not a regular file";
}

void TestLinkKeeping::loadsTheFileAndSaysWhatItCouldNotRead()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, folderInstead);
    QFETCH(QString, notice);
    const LinkFileFixture folder;
    if (!file.isNull())
        folder.write(file);
    if (folderInstead)
        QVERIFY(QDir().mkdir(folder.path()));
    LinkStore store(folder.path());
    LinkKeeping keeping(store, true);
    keeping.load();
    QTEST(keeping.links().names().toStringList(), "names");
    QCOMPARE(keeping.links().urls().size(), keeping.links().names().size());
    const QString told = keeping.openingNotice();
    QVERIFY2(notice.isEmpty() ? told.isEmpty() : told.contains(notice), qPrintable(told));
}

void TestLinkKeeping::takesTheFileAsReadAhead()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    LinkKeeping keeping(store, true);
    keeping.load([&] {
        LinkStore::Loaded loaded = store.load();
        loaded.names = TextList({"read", "ahead", "here"});
        return std::optional<LinkStore::Loaded>(std::move(loaded));
    });
    QCOMPARE(keeping.links().names().toStringList(), QStringList({"read", "ahead", "here"}));
    QCOMPARE(keeping.links().urls().toStringList(), QStringList({"x", "y", "z"}));
}

void TestLinkKeeping::eachChangeIsKeptUntilTheSave_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("add") << "add"
                         << QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n"
                                       "4,\"n\",\"u\"\r\n");
    QTest::newRow("replace") << "replace"
                             << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"n\",\"u\"\r\n3,\"c\",\"z\"\r\n");
    QTest::newRow("remove") << "remove" << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"c\",\"z\"\r\n");
}

void TestLinkKeeping::eachChangeIsKeptUntilTheSave()
{
    QFETCH(QString, change);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    LinkKeeping keeping(store, true);
    keeping.load();
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    const QString told = change == "add" ? keeping.add("n", "u")
        : change == "replace"            ? keeping.replace(1, "n", "u")
                                         : keeping.remove(1);
    QCOMPARE(told, QString());
    QVERIFY(QFile::exists(journalOf(folder.path())));
    QCOMPARE(folder.read(), ThreeLinks);

    const LinkKeeping::SaveAttempt attempt = keeping.save();
    QVERIFY(attempt.saved);
    QCOMPARE(attempt.notice, QString());
    QTEST(folder.read(), "saved");
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

// The keeping goes as a crash would take it, without a save; the next one
// on the file makes every change again, says so, and its save ends the
// journal.
void TestLinkKeeping::aCrashLosesNoChange()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    {
        LinkKeeping crashing(store, true);
        crashing.load();
        crashing.add("d", "w");
        crashing.replace(0, "a", "new \"url\"");
        crashing.remove(1);
    }
    QCOMPARE(folder.read(), ThreeLinks);

    LinkKeeping next(store, true);
    next.load();
    QCOMPARE(next.links().names().toStringList(), QStringList({"a", "c", "d"}));
    QCOMPARE(next.links().urls().toStringList(), QStringList({"new \"url\"", "z", "w"}));
    const QString told = next.openingNotice();
    QVERIFY2(told.startsWith("Tovrane was not closed properly last time. The 3 changes made then "
                             "(1 added, 1 changed, 1 deleted) are back in the list"),
             qPrintable(told));
    QVERIFY(next.save().saved);
    QCOMPARE(folder.read(),
             QByteArray("3\r\n1,\"a\",\"new \"\"url\"\"\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n"));
    QVERIFY(!QFile::exists(journalOf(folder.path())));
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
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    {
        RecordFailingKeeping crashing(store, true);
        crashing.load();
        QCOMPARE(crashing.add("warm", "w"), QString());
        crashing.failingRecords = 1;
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
            change == "add"           ? crashing.add("big", "B")
                : change == "replace" ? crashing.replace(1, "big", "B")
                                      : crashing.remove(1));
        QCOMPARE(crashing.links().names().toStringList(), QStringList({ "a", "b", "c", "warm" }));
        QCOMPARE(crashing.links().urls().toStringList(), QStringList({ "x", "y", "z", "w" }));
        QCOMPARE(crashing.add("d", "v"), QString());
        QCOMPARE(crashing.remove(2), QString());
        QCOMPARE(crashing.links().names().toStringList(), QStringList({ "a", "b", "warm", "d" }));
    }

    LinkKeeping next(store, true);
    next.load();
    QCOMPARE(next.links().names().toStringList(), QStringList({ "a", "b", "warm", "d" }));
    QCOMPARE(next.links().urls().toStringList(), QStringList({ "x", "y", "w", "v" }));
    const QString told = next.openingNotice();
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
    QTest::newRow("written again with the same bytes") << ThreeLinks << "";
}

void TestLinkKeeping::anotherProgramsChangeIsKeptAsABackup()
{
    QFETCH(QByteArray, otherProgramWrites);
    QFETCH(QString, notice);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    LinkKeeping keeping(store, true);
    keeping.load();
    keeping.add("d", "w");
    if (!otherProgramWrites.isNull())
        folder.write(otherProgramWrites);

    const LinkKeeping::SaveAttempt attempt = keeping.save();
    QVERIFY(attempt.saved);
    QVERIFY2(notice.isEmpty() ? attempt.notice.isEmpty() : attempt.notice.endsWith(notice),
             qPrintable(attempt.notice));
    QCOMPARE(folder.read(), QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n"
                                       "4,\"d\",\"w\"\r\n"));
    const QString backup = folder.path() + QStringLiteral(".bak");
    QCOMPARE(QFile::exists(backup), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(LinkFileFixture::readFile(backup), otherProgramWrites);
}

void TestLinkKeeping::aFailedSaveAsksAndADiscardDropsTheJournal()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.throwingSaves = 1;
    LinkKeeping keeping(store, true);
    keeping.load();
    keeping.remove(0);

    const LinkKeeping::SaveAttempt failed = keeping.save();
    QVERIFY(!failed.saved);
    QVERIFY2(failed.notice.startsWith("The links could not be saved to "), qPrintable(failed.notice));
    QVERIFY(failed.notice.contains("An unexpected failure (the disk went away)."));
    QVERIFY(QFile::exists(journalOf(folder.path())));
    QCOMPARE(folder.read(), ThreeLinks);

    keeping.discard();
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QCOMPARE(folder.read(), ThreeLinks);
}

void TestLinkKeeping::aSaveTriedAgainSavesAndEndsTheJournal()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.throwingSaves = 1;
    LinkKeeping keeping(store, true);
    keeping.load();
    keeping.add("d", "w");
    QVERIFY(!keeping.save().saved);
    QVERIFY(QFile::exists(journalOf(folder.path())));

    const LinkKeeping::SaveAttempt again = keeping.save();
    QVERIFY(again.saved);
    QCOMPARE(again.notice, QString());
    QCOMPARE(folder.read(), QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n"
                                       "4,\"d\",\"w\"\r\n"));
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

// Whatever the list shows then, the file may hold more: its replacement
// keeps it.
void TestLinkKeeping::aLoadThatFailsKeepsTheFileAsItWas()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.throwingLoads = 1;
    LinkKeeping keeping(store, true);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, keeping.load());
    QCOMPARE(keeping.links().size(), 0);
    QVERIFY2(keeping.openingNotice().startsWith("Not all of "), qPrintable(keeping.openingNotice()));

    keeping.add("n", "u");
    QVERIFY(keeping.save().saved);
    QCOMPARE(folder.read(), QByteArray("1\r\n1,\"n\",\"u\"\r\n"));
    QCOMPARE(LinkFileFixture::readFile(folder.path() + QStringLiteral(".bak")), ThreeLinks);
}

void TestLinkKeeping::aSaveCutShortLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("journalLeft");
    QTest::addColumn<QByteArray>("leftover"); // the new file's bytes
    QTest::addColumn<bool>("removed");

    const QByteArray fourLinks = ThreeLinks.left(1) + "4" + ThreeLinks.mid(1) + "4,\"d\",\"w\"\r\n";
    QTest::newRow("its changes in the journal") << true << fourLinks.left(20) << true;
    QTest::newRow("the list's own bytes") << false << ThreeLinks << true;
    QTest::newRow("another list, with no journal") << false << fourLinks << false;
}

// A save killed while it wrote its new file leaves it under a name of the
// program's own, which the next start removes once it holds nothing that
// the journal or the file does not.
void TestLinkKeeping::aSaveCutShortLeavesNothingBehind()
{
    QFETCH(bool, journalLeft);
    QFETCH(QByteArray, leftover);
    QFETCH(bool, removed);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    LinkStore store(folder.path());
    if (journalLeft) {
        LinkKeeping crashing(store, true);
        crashing.load();
        crashing.add("d", "w");
    }
    const QString newFile = folder.path() + QStringLiteral(".saving-k3v9x2a7");
    LinkFileFixture::writeFile(newFile, leftover);
    // The user's own files that only look alike stay.
    const QStringList alike = { QStringLiteral("Tovrane.txt.saving"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a7b"),
        QStringLiteral("Tovrane.txt.saving-k3v9x2a7.old"), QStringLiteral("Tovrane.txt.w7dhx48j") };
    for (const QString &name : alike)
        LinkFileFixture::writeFile(QDir(folder.dirPath()).filePath(name), leftover);

    LinkKeeping next(store, true);
    next.load();
    QCOMPARE(QFile::exists(newFile), !removed);
    for (const QString &name : alike)
        QVERIFY2(QFile::exists(QDir(folder.dirPath()).filePath(name)), qPrintable(name));
    QCOMPARE(next.links().size(), journalLeft ? 4 : 3);
    const QString told = next.openingNotice();
    const QString leftIsTold = QStringLiteral(
        "Tovrane.txt.saving-k3v9x2a7 is left from a save of the list that was cut short, and may "
        "hold links that %1 lacks; it is left where it is.")
                                   .arg(QDir::toNativeSeparators(folder.path()));
    QVERIFY2(told.contains(leftIsTold) == !removed, qPrintable(told));
}

// A save that fails when nothing was changed since the file was read loses
// nothing, and asks nothing.
void TestLinkKeeping::nothingChangedNothingToAsk()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.throwingSaves = 2;
    LinkKeeping keeping(store, true);
    keeping.load();
    QVERIFY(keeping.save().saved);
    keeping.add("d", "w");
    QVERIFY(!keeping.save().saved);
    QCOMPARE(folder.read(), ThreeLinks);
}

QTEST_GUILESS_MAIN(TestLinkKeeping)
#include "tst_link_keeping.moc"
