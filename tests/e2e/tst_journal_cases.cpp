/*
 * Kills the real program, or makes its disk fail, at points where the journal matters, and checks
 * the messages word for word and the files left behind. Several tests write a link file, make a
 * change by mouse and keyboard, end the program with SIGKILL and start the same TovraneRun again,
 * which finds the first run's files in its folder. The failures are brought about from outside: a
 * preloaded library, a folder in the lock's place, a read-only folder or a tiny file system.
 */
#include "desktop.h"
#include "link_file_fixture.h"
#include "link_files.h"
#include "link_typing.h"
#include "read_only_place.h"
#include "skip.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <signal.h>
#include <sys/mount.h>

using namespace WindowDesign;
using namespace WindowReading;

// The real program killed or failing where its journal is put to the test:
// what it shows at the next start, and what is left on disk.

namespace {

QString journalOf(const TovraneRun &run)
{
    return run.linkFilePath() + QStringLiteral(".journal");
}

// The message on the screen, once it reads as expected or the wait ends;
// dismissed with Return when it does.
QString dismissedMessage(TovraneRun &run, const QString &expected)
{
    if (!run.waitForMessageBox())
        return QStringLiteral("(no message)");
    // Kept outside the lambda, so the last text read is returned even when the wait runs out, and
    // the caller's comparison prints it.
    QString shown;
    Desktop::waitFor([&] {
        shown = shownMessage(run, { expected });
        return shown == expected;
    });
    // An unexpected message is left standing: Return would press its default button, which for the
    // question of a failed save is Retry.
    if (shown == expected) {
        Desktop::pressKeys(QStringLiteral("Return"));
        run.waitForNoMessageBox();
    }
    return shown;
}

QString recovered(const TovraneRun &run, const QString &counts)
{
    // The two-argument arg() fills both places in one pass, so a % sign in the counts or the path
    // is not taken for a place.
    return QStringLiteral("Tovrane was not closed properly last time. The change made then (%1) "
                          "is back in the list, and is saved to %2 when the window closes.")
        .arg(counts, QDir::toNativeSeparators(run.linkFilePath()));
}

// Adds a link, then ends the program with SIGKILL.
bool addAndKill(TovraneRun &run)
{
    if (!run.start()
        || !clickAndTypeLink(run, QStringLiteral("New"), QStringLiteral("https://new.example/"), 3))
        return false;
    run.sendSignal(SIGKILL);
    // True means the change is in no saved list: the program died and the link file still holds
    // just its two links, so the next start can get "New" from the journal alone.
    return run.exitCodeAtEnd() == -1 && run.linkFile() == LinkFiles::TwoLinks;
}

} // namespace

class TestJournalCases : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLeadingMarkSurvivesAKill();
    void aListWrittenOverBeforeTheFirstChangeKeepsItsJournalAside();
    void aSaveNotOnDiskKeepsTheJournalAndAKillThenIsNoAlarm();
    void aJournalWhoseFolderCannotBeSyncedSaysSo();
    void aDamagedJournalIsToldAndKept_data();
    void aDamagedJournalIsToldAndKept();
    void withoutTheLockAPendingJournalComesBack();
    void aReadOnlyFolderShowsItsPendingJournal();
    void aFullDiskIsToldInTheSystemsWords();
};

// A name pasted with a zero-width no-break space in front, its URL edited.
void TestJournalCases::aLeadingMarkSurvivesAKill()
{
    TovraneRun run;
    // The same three bytes stand twice: at the start of the file, where they mark it as UTF-8, and
    // inside the quotes, where they belong to the name. Both have to come through the journal's
    // replay and the save.
    run.writeLinkFile("\xEF\xBB\xBF"
                      "1\r\n1,\"\xEF\xBB\xBFPasted\",\"https://old.example/\"\r\n");
    QVERIFY(run.start());
    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 1);
    Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(0)));
    // The clipboard the box is read through drops the mark.
    QCOMPARE(
        boxTextOnceItIs(run, Frequencytext, QStringLiteral("Pasted")), QStringLiteral("Pasted"));
    Desktop::click(run.onScreen(Durationtext.center()));
    Desktop::pressKeys(QStringLiteral("ctrl+a"));
    Desktop::typeText(QStringLiteral("https://new.example/"));
    Desktop::click(run.onScreen(Frequencyedit.center()));
    Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(0)));
    QCOMPARE(boxTextOnceItIs(run, Durationtext, QStringLiteral("https://new.example/")),
        QStringLiteral("https://new.example/"));
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);

    QVERIFY(run.start());
    QCOMPARE(dismissedMessage(run, recovered(run, QStringLiteral("1 changed"))),
        recovered(run, QStringLiteral("1 changed")));
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(),
        QByteArray("\xEF\xBB\xBF"
                   "1\r\n1,\"\xEF\xBB\xBFPasted\",\"https://new.example/\"\r\n"));
}

// The list "a, c" is shown; another program writes "c, a", of the same
// size and time, before the first change, which deletes "a".
void TestJournalCases::aListWrittenOverBeforeTheFirstChangeKeepsItsJournalAside()
{
    TovraneRun run;
    const QByteArray ac(
        "2\r\n1,\"a\",\"https://a.example/\"\r\n2,\"c\",\"https://c.example/\"\r\n");
    const QByteArray ca(
        "2\r\n1,\"c\",\"https://c.example/\"\r\n2,\"a\",\"https://a.example/\"\r\n");
    run.writeLinkFile(ac);
    QVERIFY(run.start());
    const QDateTime modified = QFileInfo(run.linkFilePath()).lastModified();
    {
        // ReadWrite does not truncate, so the bytes of ca replace those of ac in place; both are
        // equally long, so nothing of the old text is left at the end.
        QFile file(run.linkFilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(ca), ca.size());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 2);
    // The window still shows the list it read, with "a" first, while the file now has "c" first. A
    // deletion of the first entry replayed on that file would take away "c".
    Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(0)));
    QCOMPARE(boxTextOnceItIs(run, Frequencytext, QStringLiteral("a")), QStringLiteral("a"));
    Desktop::click(run.onScreen(Frequencydelete.center()));
    QVERIFY(Desktop::waitFor([&] { return listEntryRows(run, Frequencylist).size() == 1; }));
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);

    QVERIFY(run.start());
    const QString aside = QStringLiteral(
        "Tovrane was not closed properly last time, and %1 no longer holds the list it had then. "
        "The change made then is not made again, so that it does not land on the wrong link; it "
        "is kept in Tovrane.txt.journal.bak.")
                              .arg(QDir::toNativeSeparators(run.linkFilePath()));
    QCOMPARE(dismissedMessage(run, aside), aside);
    QCOMPARE(listEntryRows(run, Frequencylist).size(), 2);
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), ca);
    QVERIFY(!run.fileBeside(QStringLiteral("Tovrane.txt.journal.bak")).isEmpty());
}

// The folder's sync after the save's rename fails: while the question is
// up the journal is still there. Killed then, with the new file in place,
// the next start finds every change in it and says nothing.
void TestJournalCases::aSaveNotOnDiskKeepsTheJournalAndAKillThenIsNoAlarm()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    // Set just around this start, so that the later one does not get it. It is unset before the
    // QVERIFY, because a failing QVERIFY returns at once and would leave it set for the tests that
    // follow.
    qputenv("LD_PRELOAD", FOLDER_SYNC_FAILURE);
    const bool started = run.start();
    qunsetenv("LD_PRELOAD");
    QVERIFY(started);
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("New"), QStringLiteral("https://new.example/"), 3));
    Desktop::closeWindow(run.window());
    const QString question = QStringLiteral(
        "The links could not be saved to %1: Input/output error\n\nRetry to try again, Cancel "
        "to keep the window open, or Discard to close without saving the changes.")
                                 .arg(QDir::toNativeSeparators(run.linkFilePath()));
    QVERIFY(run.waitForMessageBox());
    QString shown;
    Desktop::waitFor([&] {
        shown = shownMessage(run, { question });
        return shown == question;
    });
    QCOMPARE(shown, question);
    // Both hold at once: the rename has put the new list in place, but with the folder's sync
    // failed the journal is not yet given up. Replaying it on the new list would add "New" twice.
    QVERIFY(QFile::exists(journalOf(run)));
    QCOMPARE(run.linkFile(), LinkFiles::TwoLinksAndNew);
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);

    QVERIFY(run.start());
    // The 4 is a check in itself: three links in the file and "Four". Had the journal's Add been
    // made again, there would be five.
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("Four"), QStringLiteral("https://four.example/"), 4));
    QCOMPARE(run.messageBox(), quint64(0));
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    // mid(3) cuts the count line "3\r\n", three bytes, so that "4\r\n" can stand in its place; the
    // three records follow unchanged and the fourth is put on the end.
    QCOMPARE(run.linkFile(),
        QByteArray("4\r\n") + LinkFiles::TwoLinksAndNew.mid(3)
            + QByteArray("4,\"Four\",\"https://four.example/\"\r\n"));
    QCOMPARE(QDir(run.folder()).entryList({ QStringLiteral("Tovrane.txt*") }, QDir::Files),
        QStringList { QStringLiteral("Tovrane.txt") });
}

// The journal's name is on disk only once its folder is: a first change
// whose folder cannot be synced says so at once.
void TestJournalCases::aJournalWhoseFolderCannotBeSyncedSaysSo()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    // The test above sets LD_PRELOAD alone and meets the failure at the save; with the second
    // variable the failure is there for the first change.
    qputenv("LD_PRELOAD", FOLDER_SYNC_FAILURE);
    qputenv("TOVRANE_FOLDER_SYNC_FAILS", "1");
    const bool started = run.start();
    qunsetenv("LD_PRELOAD");
    qunsetenv("TOVRANE_FOLDER_SYNC_FAILS");
    QVERIFY(started);
    Desktop::click(run.onScreen(Frequencytext.center()));
    QVERIFY(waitForBoxColour(run, Frequencytext, LightRed));
    Desktop::typeText(QStringLiteral("New"));
    Desktop::pressKeys(QStringLiteral("Tab"));
    Desktop::typeText(QStringLiteral("https://new.example/"));
    Desktop::pressKeys(QStringLiteral("Return"));
    const QString told = QStringLiteral(
        "Tovrane cannot keep the changes in %1: Input/output error\n\nThe links added, "
        "changed or deleted now are saved when the window closes, but a crash or power cut "
        "before then would lose them.")
                             .arg(QDir::toNativeSeparators(journalOf(run)));
    QCOMPARE(dismissedMessage(run, told), told);
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);
}

void TestJournalCases::aDamagedJournalIsToldAndKept_data()
{
    QTest::addColumn<int>("fromEnd"); // where a byte is changed
    QTest::addColumn<QString>("message"); // %1 where it names the link file
    // Counts the entries at the next start: the file's two and each Add that could be read back.
    // The first row's byte, 20 from the end, lies before the last 8 bytes and within the 25 of
    // text, so just the second Add is spoilt: 2 + 1 = 3.
    QTest::addColumn<int>("links");
    // The journal ends in two Adds of "New"/"https://new.example/" and
    // "Next"/"https://next.example/": 8 + 1 + 8 + 23 + 8 and 8 + 1 + 8 + 25 + 8.
    QTest::newRow("the last change")
        << 20
        << QStringLiteral("Tovrane was not closed properly last time. The change made then (1 "
                          "added) is back in the list, and is saved to %1 when the window "
                          "closes. 1 more change could not be read back from the journal, which "
                          "is kept as Tovrane.txt.journal.bak.")
        << 3;
    // The two Adds take 48 + 50 bytes, so 128 from the end is 30 bytes before them, in what
    // precedes the changes. With that spoilt neither Add is used, and the list has the file's 2
    // links.
    QTest::newRow("the first record")
        << 48 + 50 + 30
        << QStringLiteral("Tovrane.txt.journal is not a journal of changes that Tovrane can "
                          "read, so none of the changes it may hold could be made again. It is "
                          "kept as Tovrane.txt.journal.bak.")
        << 2;
}

void TestJournalCases::aDamagedJournalIsToldAndKept()
{
    QFETCH(int, fromEnd);
    QFETCH(QString, message);
    QFETCH(int, links);
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("New"), QStringLiteral("https://new.example/"), 3));
    QVERIFY(typeLink(run, QStringLiteral("Next"), QStringLiteral("https://next.example/"), 4));
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);
    QByteArray journal = LinkFileFixture::readFile(journalOf(run));
    QVERIFY(journal.size() > fromEnd);
    // Flipping one bit changes the byte whatever it was, and leaves the journal's length as it is.
    journal[journal.size() - fromEnd] = char(journal.at(journal.size() - fromEnd) ^ 0x04);
    LinkFileFixture::writeFile(journalOf(run), journal);

    QVERIFY(run.start());
    // The path is known once the run exists, hence the %1 in the data. The second row has none, so
    // its text stays as it is.
    message.replace(QStringLiteral("%1"), QDir::toNativeSeparators(run.linkFilePath()));
    QCOMPARE(dismissedMessage(run, message), message);
    QCOMPARE(listEntryRows(run, Frequencylist).size(), links);
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), links == 3 ? LinkFiles::TwoLinksAndNew : LinkFiles::TwoLinks);
    QCOMPARE(run.fileBeside(QStringLiteral("Tovrane.txt.journal.bak")), journal);
    QVERIFY(!QFile::exists(journalOf(run)));
}

// A folder where the lock goes: no journal now, and the user is told so,
// but the one a crashed run left is made again on the list.
void TestJournalCases::withoutTheLockAPendingJournalComesBack()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    QVERIFY(addAndKill(run));
    QDir folder(run.folder());
    // A lock file left by the crashed run would keep mkdir() from making a folder of that name.
    // The removal's result is not looked at, since mkdir() fails if the file is still there.
    folder.remove(QStringLiteral("Tovrane.lock"));
    QVERIFY(folder.mkdir(QStringLiteral("Tovrane.lock")));

    QVERIFY(run.start());
    const QString told = QStringLiteral(
        "Tovrane cannot open %1, which keeps a second Tovrane off the same list, so it keeps no "
        "journal: the links added, changed or deleted now are kept only until the window "
        "closes, and a crash before then would lose them.\n\n%2")
                             .arg(QDir::toNativeSeparators(
                                      folder.filePath(QStringLiteral("Tovrane.lock"))),
                                 recovered(run, QStringLiteral("1 added")));
    QCOMPARE(dismissedMessage(run, told), told);
    QCOMPARE(listEntryRows(run, Frequencylist).size(), 3);
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), LinkFiles::TwoLinksAndNew);
    QVERIFY(!QFile::exists(journalOf(run)));
}

// Nothing can be saved there, but the crashed run's change is shown and
// stays in the journal.
void TestJournalCases::aReadOnlyFolderShowsItsPendingJournal()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    QVERIFY(addAndKill(run));
    const QByteArray journal = LinkFileFixture::readFile(journalOf(run));
    // Has to come before the folder is made read-only, which would refuse the removal.
    QDir(run.folder()).remove(QStringLiteral("Tovrane.lock"));
    // Declared after run, so it is destroyed first and the folder is writable again when the run's
    // temporary folder is deleted.
    const ReadOnlyPlace readOnly(run.folder());
    if (!readOnly.applied())
        TOVRANE_SKIP("The folder cannot be made read-only here.");

    QVERIFY(run.start());
    const QString shown = QStringLiteral(
        "Tovrane was not closed properly last time. The change made then (1 added) is back in "
        "the list, and stays in Tovrane.txt.journal until the list can be saved.\n\nTovrane "
        "cannot save the list in %1: %2\n\nUnless that changes before the "
        "window closes, links added or changed now cannot be kept.")
                              .arg(QDir::toNativeSeparators(run.folder()), readOnly.refusal());
    QCOMPARE(dismissedMessage(run, shown), shown);
    QCOMPARE(listEntryRows(run, Frequencylist).size(), 3);
    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);
    QCOMPARE(run.linkFile(), LinkFiles::TwoLinks);
    QCOMPARE(LinkFileFixture::readFile(journalOf(run)), journal);
}

// On a small file system with one page left, the journal's record of an
// Edit of a long URL is written in part, and the message says what the
// system said when the rest could not be.
void TestJournalCases::aFullDiskIsToldInTheSystemsWords()
{
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    // The run copies the program into its folder, so the file system needs the binary's size, plus
    // 1 MiB for everything else.
    const qint64 room = QFileInfo(QStringLiteral(TOVRANE_BINARY)).size() + 1024 * 1024;
    const QByteArray options = "size=" + QByteArray::number(room);
    const QByteArray place = QFile::encodeName(mountPoint.path());
    if (::mount("tmpfs", place.constData(), "tmpfs", 0, options.constData()) != 0)
        TOVRANE_SKIP("No small file system can be mounted here.");
    // Locals are destroyed in reverse order: the run goes first, then this guard unmounts, then
    // mountPoint deletes its folder. An early return from a failed check keeps that order too.
    const auto unmount = qScopeGuard([&] { ::umount(place.constData()); });
    const QByteArray tmp = qgetenv("TMPDIR");
    // QTemporaryDir takes its place from TMPDIR, so the run's folder is made on the small file
    // system. The variable is put back as soon as the run exists.
    qputenv("TMPDIR", place);
    std::unique_ptr<TovraneRun> run = std::make_unique<TovraneRun>();
    qputenv("TMPDIR", tmp);
    // A null array means TMPDIR was not set at all; qputenv() above has then left it empty, so it
    // is removed.
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    // 21 + 6000 = 6021 bytes, more than a page of 4096. The Edit below changes just the name, but
    // its record carries this URL too and cannot fit in the single page left free.
    const QByteArray longUrl = "https://long.example/" + QByteArray(6000, 'x');
    const QByteArray file = "1\r\n1,\"Long\",\"" + longUrl + "\"\r\n";
    run->writeLinkFile(file);
    QVERIFY(run->start());
    const QString filler = QDir(run->folder()).filePath(QStringLiteral("filler"));
    {
        // Filled after the start, which needs room of its own. Unbuffered, each write meets the
        // file system at once, and a short or failed one ends the loop.
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (fill.write(block) == block.size()) { }
        // Cuts back to whole blocks and then by one more: 40960 bytes become 36864, which frees
        // 4096.
        QVERIFY(fill.resize(fill.size() / 4096 * 4096 - 4096));
    }
    const QList<int> rows = listEntryRows(*run, Frequencylist);
    QCOMPARE(rows.size(), 1);
    Desktop::click(QPoint(run->onScreen(Frequencylist).center().x(), rows.at(0)));
    QCOMPARE(boxTextOnceItIs(*run, Frequencytext, QStringLiteral("Long")), QStringLiteral("Long"));
    Desktop::pressKeys(QStringLiteral("ctrl+a"));
    Desktop::typeText(QStringLiteral("Short"));
    Desktop::click(run->onScreen(Frequencyedit.center()));
    const QString told = QStringLiteral(
        "Tovrane cannot keep the changes in %1: No space left on device\n\nThe links added, "
        "changed or deleted now are saved when the window closes, but a crash or power cut "
        "before then would lose them.")
                             .arg(QDir::toNativeSeparators(journalOf(*run)));
    QCOMPARE(dismissedMessage(*run, told), told);
    // Gives the space back before the close, whose save writes the whole list again.
    QVERIFY(QFile::remove(filler));
    QVERIFY2(run->closeAndWait(), qPrintable(run->output()));
    QCOMPARE(run->linkFile(), "1\r\n1,\"Short\",\"" + longUrl + "\"\r\n");
    QVERIFY(!QFile::exists(journalOf(*run)));
    run.reset();
}

QTEST_MAIN(TestJournalCases)
#include "tst_journal_cases.moc"
