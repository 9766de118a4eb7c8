/*
 * Picks links from the name list by mouse, presses Open and checks either the argument that
 * reached the opener or the message shown instead. The record of opened addresses is read again
 * after each refusal, so an opening that should not have happened shows up as an extra line. Both
 * tests end by closing the program and expecting the link file byte for byte as it was written.
 */
#include "desktop.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QTest>

using namespace WindowDesign;
using namespace WindowReading;

// Links the entry boxes cannot take as they are, in the real program: a URL
// longer than a box holds, and a text that is no address.
class TestLinksBeyondTheBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longUrlStaysWholeAndAnOddOneIsNotOpened();
    void openTakesTheAddressOrSaysWhyNot();
};

namespace {

void messageComes(TovraneRun &run, const QString &message)
{
    QVERIFY(run.waitForMessageBox());
    QString shown;
    // The result of the wait is not needed: after a timeout the comparison below fails and reports
    // the last text that was read.
    Desktop::waitFor([&] {
        shown = shownMessage(run, { message });
        return shown == message;
    });
    QCOMPARE(shown, message);
    Desktop::pressKeys(QStringLiteral("Return"));
    QVERIFY(run.waitForNoMessageBox());
}

} // namespace

void TestLinksBeyondTheBoxes::longUrlStaysWholeAndAnOddOneIsNotOpened()
{
    const QByteArray longUrl = "https://example.com/" + QByteArray(40000, 'p');
    // The second URL has a scheme and a host, but its port 99999 is above 65535, the highest there
    // is.
    const QByteArray file = "2\r\n1,\"Long\",\"" + longUrl
        + "\"\r\n"
          "2,\"Odd\",\"http://example.com:99999/\"\r\n";
    TovraneRun run;
    run.writeLinkFile(file);
    QVERIFY(run.start());
    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 2);
    // The rows are heights on the screen, the same for both lists. Waiting for the URL list to
    // show the selection makes sure that a following click on Open acts on the new row.
    const auto pick = [&](int row) {
        Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(row)));
        QVERIFY(Desktop::waitFor([&] { return showsSelectedAt(run, Durationlist, rows.at(row)); }));
    };

    pick(0);
    Desktop::click(run.onScreen(Openlink.center()));
    QVERIFY(Desktop::waitFor([&] { return !run.openedArguments().isEmpty(); }));
    QCOMPARE(run.openedArguments(), longUrl + "\n");

    // The box holds the URL's start: a change there cannot make the whole.
    Desktop::click(run.onScreen(Durationtext.center()));
    // Turns https into Https: the length stays the same, so the edit has to be noticed by the text
    // itself.
    Desktop::pressKeys(QStringLiteral("Home"));
    Desktop::pressKeys(QStringLiteral("Delete"));
    Desktop::typeText(QStringLiteral("H"));
    Desktop::click(run.onScreen(Frequencyedit.center()));
    messageComes(run,
        QStringLiteral("The box shows only the start of a text too long for it, so a "
                       "change to it cannot be kept. Empty the box to type a new text."));

    pick(1);
    Desktop::click(run.onScreen(Openlink.center()));
    messageComes(run,
        QStringLiteral(
            "The URL in the list is not a web or mail address, so it cannot be opened."));
    // Still the one line from the first link, so the odd URL was not handed on.
    QCOMPARE(run.openedArguments(), longUrl + "\n");

    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), file);
}

// An address pasted with white space around it, one whose scheme lost its
// colon, and one longer than a program's argument may be.
void TestLinksBeyondTheBoxes::openTakesTheAddressOrSaysWhyNot()
{
    // Linux takes at most 131072 bytes in a single argument where pages are 4 KiB; the last URL
    // has 140020.
    const QByteArray file = "3\r\n"
                            "1,\"Pasted\",\"  https://example.com/pasted \"\r\n"
                            "2,\"Typo\",\"https//example.com\"\r\n"
                            "3,\"Huge\",\"https://example.com/"
        + QByteArray(140000, 'p') + "\"\r\n";
    TovraneRun run;
    run.writeLinkFile(file);
    QVERIFY(run.start());
    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 3);
    const auto pickAndOpen = [&](int row) {
        Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(row)));
        QVERIFY(Desktop::waitFor([&] { return showsSelectedAt(run, Durationlist, rows.at(row)); }));
        Desktop::click(run.onScreen(Openlink.center()));
    };

    pickAndOpen(0);
    QVERIFY(Desktop::waitFor([&] { return !run.openedArguments().isEmpty(); }));
    // The spaces are gone from the argument, while the file compared at the end still has them:
    // trimming is for opening alone.
    QCOMPARE(run.openedArguments(), QByteArray("https://example.com/pasted\n"));
    pickAndOpen(1);
    messageComes(run,
        QStringLiteral(
            "The URL in the list is not a web or mail address, so it cannot be opened."));
    pickAndOpen(2);
    messageComes(run,
        QStringLiteral(
            "The URL in the list could not be opened: No program could be started to open it."));
    QCOMPARE(run.openedArguments(), QByteArray("https://example.com/pasted\n"));

    // The output is cut to 2000 characters to keep a failure report readable.
    QVERIFY2(run.closeAndWait(), qPrintable(run.output().left(2000)));
    QCOMPARE(run.linkFile(), file);
}

QTEST_MAIN(TestLinksBeyondTheBoxes)
#include "tst_links_beyond_the_boxes.moc"
