/*
 * Plays a person at the real program, with clicks and keys on the screen, and reads the result
 * from pixels, windows and files. One test goes through a whole session: add two links, pick one,
 * open it, close, and look at the saved list. The other takes its steps from a table, expects a
 * message, dismisses it by key and checks where the focus went. Focus is read from the tint of the
 * two entry boxes, light red against white, and the waits on it keep the typing from running ahead
 * of the program.
 */
#include "desktop.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QTest>

using namespace WindowDesign;
using namespace WindowReading;

namespace {

// Lets the table of steps name a control in plain text. The map is built at the first call and
// then kept. A name that is not in it gives a null QRect, so a new control has to be added here
// before a step can click it.
QRect controlNamed(const QString &name)
{
    static const QHash<QString, QRect> controls = {
        { QStringLiteral("Frequencytext"), Frequencytext },
        { QStringLiteral("Durationtext"), Durationtext },
        { QStringLiteral("Frequencylist"), Frequencylist },
        { QStringLiteral("Durationlist"), Durationlist },
        { QStringLiteral("Help"), Help },
        { QStringLiteral("Frequencyadd"), Frequencyadd },
        { QStringLiteral("Frequencyedit"), Frequencyedit },
        { QStringLiteral("Frequencydelete"), Frequencydelete },
        { QStringLiteral("Openlink"), Openlink },
    };
    return controls.value(name);
}

// One step of what a person does: "click Openlink", "type some text" or
// "key Return".
void perform(const TovraneRun &run, const QString &step)
{
    // Splits at the first space only: "type some text" gives "type" and "some text", so the
    // argument may have spaces of its own.
    const QString what = step.section(u' ', 0, 0);
    const QString argument = step.section(u' ', 1);
    if (what == u"click")
        Desktop::click(run.onScreen(controlNamed(argument).center()));
    else if (what == u"type")
        Desktop::typeText(argument);
    else if (what == u"key")
        Desktop::pressKeys(argument);
    else
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
}

// Both lists must have the count in the same look. An entry has a name in one list and a URL in
// the other, and they are drawn separately.
bool waitForEntryCount(const TovraneRun &run, qsizetype count)
{
    return Desktop::waitFor([&] {
        return listEntryRows(run, Frequencylist).size() == count
            && listEntryRows(run, Durationlist).size() == count;
    });
}

} // namespace

class TestTypicalUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addPickOpenAndClose();
    void messageShownAndDismissedByKey_data();
    void messageShownAndDismissedByKey();
};

void TestTypicalUse::addPickOpenAndClose()
{
    TovraneRun run;
    QVERIFY(run.start());

    // The focus starts on About; a click takes it into the name box.
    Desktop::click(run.onScreen(Frequencytext.center()));
    // The tint shows that the box has the focus; keys sent before that would go elsewhere.
    QVERIFY(waitForBoxColour(run, Frequencytext, LightRed));
    Desktop::typeText(QStringLiteral("Debian, the system"));
    Desktop::pressKeys(QStringLiteral("Tab"));
    QVERIFY(waitForBoxColour(run, Durationtext, LightRed));
    QCOMPARE(boxColour(run, Frequencytext), White);
    Desktop::typeText(QStringLiteral("https://www.debian.org/"));
    Desktop::pressKeys(QStringLiteral("Return"));
    QVERIFY(waitForEntryCount(run, 1));
    // After Return in the URL box the focus is expected to go back to the name box, ready for the
    // next link.
    QVERIFY(waitForBoxColour(run, Frequencytext, LightRed));
    QCOMPARE(boxColour(run, Durationtext), White);

    // Straight on, without a click: the focus is back in the name box and
    // both boxes were emptied, or the texts below would run together.
    Desktop::typeText(QStringLiteral("Kernel"));
    Desktop::pressKeys(QStringLiteral("Tab"));
    Desktop::typeText(QStringLiteral("https://kernel.org/?q=a,b"));
    Desktop::pressKeys(QStringLiteral("Return"));
    QVERIFY(waitForEntryCount(run, 2));

    const QList<int> rows = listEntryRows(run, Frequencylist);
    QCOMPARE(rows.size(), 2);
    // Checked before the click, so that the selection seen afterwards must come from it.
    QVERIFY(!showsSelectedAt(run, Durationlist, rows.at(1)));
    // The click goes into the name list, yet the URL list is checked first: picking in one must
    // select the same row in the other.
    Desktop::click(QPoint(run.onScreen(Frequencylist).center().x(), rows.at(1)));
    QVERIFY(Desktop::waitFor([&] { return showsSelectedAt(run, Durationlist, rows.at(1)); }));
    QVERIFY(showsSelectedAt(run, Frequencylist, rows.at(1)));
    QVERIFY(!showsSelectedAt(run, Durationlist, rows.at(0)));
    // Saves a picture of the window with a link picked if the variable names a file; in other runs
    // this does nothing.
    if (const QByteArray screenshot = qgetenv("TOVRANE_SCREENSHOT"); !screenshot.isEmpty())
        QVERIFY(run.grabClient().save(QString::fromLocal8Bit(screenshot)));

    // Picking a link also copies it into the boxes, which were empty after the last add.
    QCOMPARE(
        boxTextOnceItIs(run, Frequencytext, QStringLiteral("Kernel")), QStringLiteral("Kernel"));
    QCOMPARE(boxTextOnceItIs(run, Durationtext, QStringLiteral("https://kernel.org/?q=a,b")),
        QStringLiteral("https://kernel.org/?q=a,b"));

    Desktop::click(run.onScreen(Openlink.center()));
    QVERIFY(Desktop::waitFor([&] { return !run.openedArguments().isEmpty(); }));
    QCOMPARE(run.openedArguments(), QByteArray("https://kernel.org/?q=a,b\n"));

    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    // The commas in the first name and the second URL stay inside the quotes and split no field.
    // All of the text is ASCII, and no byte-order mark is expected.
    QCOMPARE(run.linkFile(),
        QByteArray("2\r\n"
                   "1,\"Debian, the system\",\"https://www.debian.org/\"\r\n"
                   "2,\"Kernel\",\"https://kernel.org/?q=a,b\"\r\n"));
}

void TestTypicalUse::messageShownAndDismissedByKey_data()
{
    // The steps are carried out in order by perform(), so their spelling has to fit what it
    // understands.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("dismissKey");
    // Where the focus lands shows as the light red tint: the name list
    // tints the URL box.
    QTest::addColumn<QColor>("nameBoxAfter");
    QTest::addColumn<QColor>("urlBoxAfter");

    // With both boxes empty, Add asks for the name first.
    QTest::newRow("Add, both boxes empty")
        << QStringList { "click Frequencyadd" } << "Enter a name for URL."
        << "Return" << LightRed << White;
    QTest::newRow("Add, URL box empty")
        << QStringList { "click Frequencytext", "type Debian", "click Frequencyadd" }
        << "Enter a URL to add."
        << "space" << White << LightRed;
    // Here the box that has the focus decides: Return in the URL box asks for the URL, although
    // the name is missing as well.
    QTest::newRow("Enter in the URL box, both empty")
        << QStringList { "click Durationtext", "key Return" } << "Enter a URL to add."
        << "Escape" << White << LightRed;
    QTest::newRow("Enter in the name box, both empty")
        << QStringList { "click Frequencytext", "key Return" } << "Enter a name for URL."
        << "Return" << LightRed << White;
    QTest::newRow("Enter in the name box, URL box empty")
        << QStringList { "click Frequencytext", "type Debian", "key Return" }
        << "Enter a URL to add."
        << "space" << White << LightRed;
    // The address is typed but the name is missing, so the focus has to move from the URL box to
    // the name box. KP_Enter is the Enter key of the number pad.
    QTest::newRow("Enter in the URL box, name box empty")
        << QStringList { "click Durationtext", "type https://www.debian.org/", "key Return" }
        << "Enter a name for URL."
        << "KP_Enter" << LightRed << White;
    QTest::newRow("Edit, nothing picked")
        << QStringList { "click Frequencyedit" } << "No links are selected in the list to edit."
        << "Return" << LightRed << White;
    QTest::newRow("Delete, nothing picked")
        << QStringList { "click Frequencydelete" } << "No links are selected in the list to remove."
        << "space" << LightRed << White;
    QTest::newRow("Open, nothing picked")
        << QStringList { "click Openlink" } << "No links are selected in the list to open."
        << "Return" << White << LightRed;
    // No box is tinted afterwards, as the focus was on neither of them when the message came up.
    QTest::newRow("About")
        << QStringList { "click Help" }
        << "Organize and save webpages as a notepad list. Add, edit, delete or open "
           "the links in default browser."
        << "Escape" << White << White;
}

void TestTypicalUse::messageShownAndDismissedByKey()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, message);
    QFETCH(QString, dismissKey);
    QFETCH(QColor, nameBoxAfter);
    QFETCH(QColor, urlBoxAfter);

    TovraneRun run;
    QVERIFY(run.start());
    for (const QString &step : steps)
        perform(run, step);

    QVERIFY(run.waitForMessageBox());
    const quint64 box = run.messageBox();
    // Kept outside the wait so that after a timeout the comparison can still report what was on
    // the screen.
    QString shown;
    Desktop::waitFor([&] {
        shown = shownMessage(run);
        return shown == message;
    });
    QCOMPARE(shown, message);
    // Looks the window up anew when called; a message that has gone gives a null string and fails
    // the comparison.
    const auto title = [&] {
        for (const Desktop::TopLevel &window : Desktop::topLevels()) {
            if (window.id == box)
                return window.title;
        }
        return QString();
    };
    QCOMPARE(title(), TovraneRun::MessageTitle);
    // The message must belong to the main window, which lets the window manager keep it above that
    // window.
    QVERIFY(Desktop::isTransientFor(box, run.window()));
    // The dismissing key goes to whichever window is active, so it is held back until that is the
    // message.
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == box; }));

    Desktop::pressKeys(dismissKey);
    QVERIFY(run.waitForNoMessageBox());
    QVERIFY(waitForBoxColour(run, Frequencytext, nameBoxAfter));
    QVERIFY(waitForBoxColour(run, Durationtext, urlBoxAfter));

    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    // No row completes a link, so the saved list is empty even where a name or a URL was typed.
    QCOMPARE(run.linkFile(), QByteArray("0\r\n"));
}

// The class is declared in this source file, so the code that moc makes for its slots has to be
// included below it.
QTEST_MAIN(TestTypicalUse)
#include "tst_typical_use.moc"
