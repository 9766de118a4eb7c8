/*
 * Checks that one link list has one window, however often the program is started on it. A later
 * copy is expected to bring the first window forward and end with code 0, also when a killed copy
 * left its lock behind or when the list is reached through a symbolic link. If the lock is held by
 * a process that does not answer, the new copy shows a message and ends with code 1. The tests
 * type a further link after the handover and read the saved file at the end, which shows that the
 * first window still works and lost nothing.
 */
#include "desktop.h"
#include "link_typing.h"
#include "tovrane_run.h"
#include "window_design.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray BothLinks = "2\r\n"
                             "1,\"One\",\"https://one.example/\"\r\n"
                             "2,\"Two\",\"https://two.example/\"\r\n";

// Gives a null string when the window is no longer among the top-level ones, so a comparison with
// a real title then fails.
QString titleOf(quint64 window)
{
    for (const Desktop::TopLevel &topLevel : Desktop::topLevels()) {
        if (topLevel.id == window)
            return topLevel.title;
    }
    return QString();
}

} // namespace

class TestSecondStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bringsTheFirstForwardAndEnds_data();
    void bringsTheFirstForwardAndEnds();
    void startsAfterACopyWasKilled();
    void oneListInTwoFoldersHasOneWindow_data();
    void oneListInTwoFoldersHasOneWindow();
    void endsWithAMessageWhenTheHolderDoesNotAnswer();
};

// The three flags are independent of each other in the test; the rows choose the combinations that
// are run.
void TestSecondStart::bringsTheFirstForwardAndEnds_data()
{
    QTest::addColumn<bool>("minimised");
    // A copy from another folder, opened over the first window: it must run
    // beside the first, not be taken for it.
    QTest::addColumn<bool>("otherFolderOnTop");
    // The About message is up in the first window: it comes forward with it.
    QTest::addColumn<bool>("messageUp");

    QTest::newRow("first window active") << false << false << false;
    QTest::newRow("first window minimised") << true << false << false;
    QTest::newRow("first window under another folder's") << false << true << false;
    QTest::newRow("first window's message under another folder's window") << false << true << true;
}

void TestSecondStart::bringsTheFirstForwardAndEnds()
{
    QFETCH(bool, minimised);
    QFETCH(bool, otherFolderOnTop);
    QFETCH(bool, messageUp);

    TovraneRun run;
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 1));
    if (messageUp) {
        Desktop::click(run.onScreen(WindowDesign::Help.center()));
        QVERIFY(run.waitForMessageBox());
    }

    // Created just for the rows that need it, and declared out here so that the second program
    // outlives the block and can be checked at the end.
    std::unique_ptr<TovraneRun> other;
    if (otherFolderOnTop) {
        other = std::make_unique<TovraneRun>();
        QVERIFY(other->start());
        // Without this wait the first window might still be active, and the check that it came
        // forward would prove nothing.
        QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == other->window(); }));
    }
    if (minimised) {
        Desktop::minimiseWindow(run.window());
        QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() != run.window(); }));
    }

    // The code 0 is that of the later copy, which has ended by now; the first one must still be
    // running.
    QCOMPARE(run.startAnotherCopy(), 0);
    QVERIFY(!run.hasEnded());
    if (messageUp) {
        const quint64 box = run.messageBox();
        QVERIFY(box != 0);
        QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == box; }));
        Desktop::pressKeys(QStringLiteral("Return"));
        QVERIFY(run.waitForNoMessageBox());
        // The click on Help took the focus away from the boxes, so this branch clicks first,
        // unlike the one below.
        QVERIFY(clickAndTypeLink(
            run, QStringLiteral("Two"), QStringLiteral("https://two.example/"), 2));
    } else {
        QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == run.window(); }));
        // Keys alone: the focus is back where it was, in the name box.
        QVERIFY(typeLink(run, QStringLiteral("Two"), QStringLiteral("https://two.example/"), 2));
    }
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), BothLinks);
    QVERIFY(!QFile::exists(QDir(run.folder()).filePath(QStringLiteral("Tovrane.lock"))));

    if (other) {
        QVERIFY(!other->hasEnded());
        QVERIFY2(other->closeAndWait(), qPrintable(other->output()));
        // An empty list: none of the keys meant for the first window went to this one.
        QCOMPARE(other->linkFile(), QByteArray("0\r\n"));
    }
}

void TestSecondStart::startsAfterACopyWasKilled()
{
    TovraneRun killed;
    killed.writeLinkFile("1\r\n1,\"One\",\"https://one.example/\"\r\n");
    QVERIFY(killed.start());
    killed.sendSignal(SIGKILL);
    // SIGKILL cannot be caught, so there is no exit code of the program's own, and it had no
    // chance to clean up or save.
    QCOMPARE(killed.exitCodeAtEnd(), -1);
    // Its lock stays behind, and its socket.
    QVERIFY(QFile::exists(QDir(killed.folder()).filePath(QStringLiteral("Tovrane.lock"))));

    // The same object starts again in the same folder, so the new copy meets the lock file left
    // there.
    QVERIFY(killed.start());
    QVERIFY(
        clickAndTypeLink(killed, QStringLiteral("Two"), QStringLiteral("https://two.example/"), 2));
    // The new copy answers later starts in spite of the old socket.
    QCOMPARE(killed.startAnotherCopy(), 0);
    QVERIFY2(killed.closeAndWait(), qPrintable(killed.output()));
    QCOMPARE(killed.linkFile(), BothLinks);
}

void TestSecondStart::oneListInTwoFoldersHasOneWindow_data()
{
    QTest::addColumn<bool>("firstFromTheLink");

    QTest::newRow("first from the folder of the file") << false;
    QTest::newRow("first from the folder of the link") << true;
}

// Two folders share one list: the link file of one is a symbolic link to
// the other's. A start from either brings the window open on the list
// forward, and the end of the session loses nothing.
void TestSecondStart::oneListInTwoFoldersHasOneWindow()
{
    QFETCH(bool, firstFromTheLink);

    TovraneRun target;
    TovraneRun linked;
    linked.shareRuntimeFolderOf(target);
    target.writeLinkFile("1\r\n1,\"One\",\"https://one.example/\"\r\n");
    // A symbolic link cannot be made over an existing file, so no link file is written for this
    // folder beforehand.
    QVERIFY(QFile::link(target.linkFilePath(), linked.linkFilePath()));
    // The row decides who starts first; the checks on files below go on using target and linked,
    // whose roles stay fixed.
    TovraneRun &first = firstFromTheLink ? linked : target;
    TovraneRun &second = firstFromTheLink ? target : linked;

    QVERIFY(first.start());
    // Launched without waiting for a window, since this copy is to end without one of its own.
    QVERIFY(second.launch());
    QCOMPARE(second.exitCodeAtEnd(), 0);
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == first.window(); }));
    QVERIFY(
        clickAndTypeLink(first, QStringLiteral("Two"), QStringLiteral("https://two.example/"), 2));

    // As at a logout.
    first.sendSignal(SIGTERM);
    QCOMPARE(first.exitCodeAtEnd(), 0);
    QCOMPARE(target.linkFile(), BothLinks);
    // Saving has to write through the link. Replacing it by a plain file would split the shared
    // list in two.
    QVERIFY(QFileInfo(linked.linkFilePath()).isSymLink());
    QVERIFY(!QFile::exists(QDir(target.folder()).filePath(QStringLiteral("Tovrane.lock"))));
    QVERIFY(!QFile::exists(QDir(linked.folder()).filePath(QStringLiteral("Tovrane.lock"))));
}

void TestSecondStart::endsWithAMessageWhenTheHolderDoesNotAnswer()
{
    TovraneRun run;
    const QByteArray before = "1\r\n1,\"One\",\"https://one.example/\"\r\n";
    run.writeLinkFile(before);
    // This test holds the lock as a live process that never answers.
    const int lock = ::open(
        QFile::encodeName(QDir(run.folder()).filePath(QStringLiteral("Tovrane.lock"))).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // O_CLOEXEC keeps the descriptor out of the launched program, which would otherwise inherit
    // the very lock it is meant to find taken.
    QVERIFY(lock >= 0);
    // LOCK_NB makes this fail at once, rather than hang the test, if the lock is already held.
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);

    QVERIFY(run.launch());
    QVERIFY(run.waitForMessageBox());
    const quint64 box = run.messageBox();
    QCOMPARE(titleOf(box), TovraneRun::MessageTitle);
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == box; }));
    Desktop::pressKeys(QStringLiteral("Return"));
    QCOMPARE(run.exitCodeAtEnd(), 1);
    // The copy that gave up must not have written the list. The lock is let go after this check,
    // so it was held for the whole run.
    QCOMPARE(run.linkFile(), before);
    ::close(lock);
}

QTEST_MAIN(TestSecondStart)
#include "tst_second_start.moc"
