/*
 * Runs the real program on the test's display, kills it or blocks its lock, and checks what the
 * user is told and what reaches the disk. Changes are made with clicks and typed keys, then read
 * back from the window before anything is killed or closed. A second start of the same TovraneRun
 * uses the same folder, so it meets the link file and the journal that the first one left. Each
 * test has its own run and so its own folder.
 */
#include "desktop.h"
#include "link_files.h"
#include "link_typing.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <signal.h>

using namespace WindowDesign;
using namespace WindowReading;

namespace {

// Picks the entry whose row middle is given, as a click does; rows are found
// while nothing is selected, since a selected row does not show as text.
bool pick(const TovraneRun &run, int row, const QString &name)
{
    // The row is already a screen y, so just the x is taken from the list, at its middle. The name
    // box showing the entry's name proves that the click landed.
    Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), row));
    return boxTextOnceItIs(run, Frequencytext, name) == name;
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aKilledRunLosesNoChange();
    void aWindowWithoutTheLockKeepsNoJournal();
};

// Add, Edit and Delete, then kill -9: the next start shows the list with
// all three, says so, and its close saves them.
void TestCrashRecovery::aKilledRunLosesNoChange()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("New"), QStringLiteral("https://new.example/"), 3));

    // Measured once for the whole first run: the Edit leaves its entry in place, and after the
    // Delete of the second entry "New" moves up from the third row to rows.at(1).
    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 3);
    QVERIFY(pick(run, rows.at(0), QStringLiteral("Old one")));
    Desktop::click(run.onScreen(Durationtext.center()));
    Desktop::pressKeys(QStringLiteral("ctrl+a"));
    Desktop::typeText(QStringLiteral("https://edited.example/"));
    Desktop::click(run.onScreen(Frequencyedit.center()));
    QVERIFY(pick(run, rows.at(0), QStringLiteral("Old one")));
    QCOMPARE(boxTextOnceItIs(run, Durationtext, QStringLiteral("https://edited.example/")),
        QStringLiteral("https://edited.example/"));

    QVERIFY(pick(run, rows.at(1), QStringLiteral("Old two")));
    Desktop::click(run.onScreen(Frequencydelete.center()));
    // Seeing "New" in the second row shows that the Delete has been carried out, so the kill below
    // cannot come before it.
    QVERIFY(pick(run, rows.at(1), QStringLiteral("New")));

    run.sendSignal(SIGKILL);
    QCOMPARE(run.exitCodeAtEnd(), -1);
    // The file still has the two old links, so whatever the next start shows beyond them comes
    // from the journal.
    QCOMPARE(run.linkFile(), LinkFiles::TwoLinks);

    QVERIFY(run.start());
    QVERIFY(run.waitForMessageBox());
    const QString recovered = QStringLiteral(
        "Tovrane was not closed properly last time. The 3 changes made then (1 added, 1 "
        "changed, 1 deleted) are back in the list, and are saved to %1 when the window closes.")
                                  .arg(QDir::toNativeSeparators(run.linkFilePath()));
    QString shown;
    Desktop::waitFor([&] {
        shown = shownMessage(run, { recovered });
        return shown == recovered;
    });
    QCOMPARE(shown, recovered);
    Desktop::pressKeys(QStringLiteral("Return"));
    QVERIFY(run.waitForNoMessageBox());

    const QList<int> rowsAfter = listEntryRows(run, Frequencylist);
    QCOMPARE(rowsAfter.size(), 2);
    QVERIFY(pick(run, rowsAfter.at(0), QStringLiteral("Old one")));
    QCOMPARE(boxTextOnceItIs(run, Durationtext, QStringLiteral("https://edited.example/")),
        QStringLiteral("https://edited.example/"));
    QVERIFY(pick(run, rowsAfter.at(1), QStringLiteral("New")));
    QCOMPARE(boxTextOnceItIs(run, Durationtext, QStringLiteral("https://new.example/")),
        QStringLiteral("https://new.example/"));

    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    // One link added to two and one deleted leave two: the count is 2, and "New", typed as the
    // third entry, is numbered 2.
    QCOMPARE(run.linkFile(),
        QByteArray("2\r\n"
                   "1,\"Old one\",\"https://edited.example/\"\r\n"
                   "2,\"New\",\"https://new.example/\"\r\n"));
    QVERIFY(!QFile::exists(run.linkFilePath() + QStringLiteral(".journal")));
}

// Where no lock can be had, another window may run on the same list: two
// journals in one file would replay each other's positions. The user is
// told that changes are kept only until the close.
void TestCrashRecovery::aWindowWithoutTheLockKeepsNoJournal()
{
    TovraneRun run;
    run.writeLinkFile(LinkFiles::TwoLinks);
    const QDir folder = QFileInfo(run.linkFilePath()).dir();
    // A folder by the lock's name cannot be opened as a lock file. It has to be there before the
    // start, which is when the program reports it.
    QVERIFY(folder.mkdir(QStringLiteral("Tovrane.lock")));
    QVERIFY(run.start());
    QVERIFY(run.waitForMessageBox());
    const QString told = QStringLiteral(
        "Tovrane cannot open %1, which keeps a second Tovrane off the same list, so it keeps no "
        "journal: the links added, changed or deleted now are kept only until the window "
        "closes, and a crash before then would lose them.")
                             .arg(QDir::toNativeSeparators(
                                 folder.filePath(QStringLiteral("Tovrane.lock"))));
    QString shown;
    Desktop::waitFor([&] {
        shown = shownMessage(run, { told });
        return shown == told;
    });
    QCOMPARE(shown, told);
    Desktop::pressKeys(QStringLiteral("Return"));
    QVERIFY(run.waitForNoMessageBox());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("New"), QStringLiteral("https://new.example/"), 3));
    // Looked for while the window is open with a change unsaved; after the close a missing journal
    // would prove nothing, since a save removes it.
    QVERIFY(!QFile::exists(run.linkFilePath() + QStringLiteral(".journal")));

    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), LinkFiles::TwoLinksAndNew);
}

QTEST_MAIN(TestCrashRecovery)
#include "tst_crash_recovery.moc"
