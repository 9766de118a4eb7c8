/*
 * Tests two effects of the main window: tooltips that turn by one character with each mouse move,
 * and the tint that follows the keyboard focus. A helper sends the mouse moves, and the
 * table-driven tests compare what the widgets then hold with the expected values in their rows.
 * Each test builds its own WindowFixture, so a turned tooltip or a moved focus does not carry over
 * into the next test. The last test changes the focus while another window is active, and checks
 * the tint once the main window is active again.
 */
#include "window_fixture.h"

#include <QLabel>
#include <QListView>
#include <QTest>
#include <QToolTip>

namespace {

const QColor Highlight(255, 128, 128);
const QColor White(255, 255, 255);

// Each pass of the loop sends one move, so the count given is also the number of characters a
// turning tooltip should shift. Three moves land on x 3, 4 and 3.
void moveOver(QWidget *control, int times)
{
    // Start from the bare window background, and alternate between two
    // points, so that every step is a real move over the control.
    QTest::mouseMove(control->window(), QPoint(290, 80));
    for (int i = 0; i < times; ++i)
        QTest::mouseMove(control, QPoint(3 + i % 2, 3));
}

} // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot it is named after, which then runs once per row.
class TestForm1Decor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tooltipTurnsOneCharacterPerMove_data();
    void tooltipTurnsOneCharacterPerMove();
    void eachControlTurnsItsOwnCopy();
    void listsAndWindowKeepTheirTooltips();
    void tooltipOnScreenShowsTheNewTextAtOnce();
    void focusTint_data();
    void focusTint();
    void focusGivenWhileAMessageIsUpTintsOnReturn();
};

void TestForm1Decor::tooltipTurnsOneCharacterPerMove_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QString>("toolTip");

    // The leading E goes behind the three closing spaces, which keep the end of the text apart
    // from its start as it goes round.
    QTest::newRow("one move") << "Durationtext" << 1 << "nter url here.   E";
    QTest::newRow("two moves") << "Durationtext" << 2 << "ter url here.   En";
    // The tooltip has 15 characters of text and three spaces, so 18 moves bring it back to where
    // it began.
    QTest::newRow("a full turn") << "Durationtext" << 18 << "Enter url here.   ";
    QTest::newRow("a label") << "Label1" << 3 << "ck the list, to edit / delete link.  Cli";
    QTest::newRow("a button") << "Help" << 1 << "lick for details about Tovrane.   C";
    QTest::newRow("the credit line") << "Label3" << 1 << "deas or trouble? Tell Orsovin, who wrote Tovrane.   I";
}

void TestForm1Decor::tooltipTurnsOneCharacterPerMove()
{
    QFETCH(QString, control);
    QFETCH(int, moves);
    WindowFixture fixture;
    QWidget *widget = fixture.control<QWidget>(qPrintable(control));
    moveOver(widget, moves);
    QTEST(widget->toolTip(), "toolTip");
}

// The caption and the URL box start with the same text. One move over the box and two over the
// caption must leave them at different stages, which a shared text could not do.
void TestForm1Decor::eachControlTurnsItsOwnCopy()
{
    WindowFixture fixture;
    auto *caption = fixture.control<QLabel>("Durationcaption");
    moveOver(fixture.urlBox(), 1);
    QCOMPARE(caption->toolTip(), QStringLiteral("Enter url here.   "));
    moveOver(caption, 2);
    QCOMPARE(caption->toolTip(), QStringLiteral("ter url here.   En"));
    QCOMPARE(fixture.urlBox()->toolTip(), QStringLiteral("nter url here.   E"));
}

// The moves go to the edit field and the list's viewport, the child widgets that lie under the
// mouse, while the tooltip is read from the combo box that holds them.
void TestForm1Decor::listsAndWindowKeepTheirTooltips()
{
    WindowFixture fixture(QByteArray("1\r\n1,\"a\",\"x\"\r\n"));
    const QString listTip = "Click the list, to edit / delete / open the link.";
    for (SimpleComboBox *list : {fixture.nameList(), fixture.urlList()}) {
        moveOver(list->editField(), 4);
        moveOver(list->listView()->viewport(), 4);
        QCOMPARE(list->toolTip(), listTip);
    }
    moveOver(fixture.window.get(), 4);
    QVERIFY(fixture.window->toolTip().isEmpty());
}

void TestForm1Decor::tooltipOnScreenShowsTheNewTextAtOnce()
{
    WindowFixture fixture;
    QWidget *add = fixture.button("Frequencyadd");
    moveOver(add, 1);
    QToolTip::showText(add->mapToGlobal(QPoint(4, 3)), add->toolTip(), add);
    QTRY_VERIFY(QToolTip::isVisible());
    // The helper left the mouse at x 3, so x 6 is a real second move and turns the text once more,
    // from "lick" to "ick".
    QTest::mouseMove(add, QPoint(6, 3));
    QCOMPARE(add->toolTip(), QStringLiteral("ick to add the new URL and Name to the list.   Cl"));
    // A plain compare without waiting: the tooltip on screen has to change while the move itself
    // is handled, not at some later event.
    QCOMPARE(QToolTip::text(), add->toolTip());
    // The tooltip belongs to the application rather than to this window, so it is taken down here
    // before the next test.
    QToolTip::hideText();
}

// The first column is a small script: "tab 3" presses Tab three times from the opening focus, and
// "click X" clicks the control named X. The three colours are the expected Base colours
// afterwards.
void TestForm1Decor::focusTint_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QColor>("nameBox");
    QTest::addColumn<QColor>("urlBox");
    QTest::addColumn<QColor>("nameList");

    QTest::newRow("tab into the name box") << "tab 1" << "Frequencytext" << Highlight << White << White;
    QTest::newRow("tab on to the URL box") << "tab 2" << "Durationtext" << White << Highlight << White;
    QTest::newRow("tab on to Add") << "tab 3" << "Frequencyadd" << White << White << White;
    // Focus in the name list tints the URL box and leaves the list itself white.
    QTest::newRow("tab into the name list tints the URL box")
        << "tab 7" << "Frequencylist" << White << Highlight << White;
    QTest::newRow("tab from the name list to the URL list")
        << "tab 8" << "Durationlist" << White << White << White;
    QTest::newRow("click into the name box") << "click Frequencytext" << "Frequencytext" << Highlight
                                             << White << White;
    QTest::newRow("click into the name list") << "click Frequencylist" << "Frequencylist" << White
                                              << Highlight << White;
    QTest::newRow("click into the URL list") << "click Durationlist" << "Durationlist" << White
                                             << White << White;
}

void TestForm1Decor::focusTint()
{
    QFETCH(QString, how);
    WindowFixture fixture(QByteArray("1\r\n1,\"a\",\"x\"\r\n"));
    const QStringList words = how.split(u' ');
    if (words.first() == "tab") {
        // The focus widget is looked up again for each key, because the Tab before it has moved
        // the focus.
        for (int i = 0; i < words.last().toInt(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        // Through another control first, so that leaving it is seen too.
        QTest::mouseClick(fixture.urlBox(), Qt::LeftButton);
        QWidget *target = fixture.control<QWidget>(qPrintable(words.last()));
        // A list is clicked on its viewport, since that is the widget of an item view that
        // receives the mouse.
        if (auto *list = qobject_cast<SimpleComboBox *>(target))
            QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(target, Qt::LeftButton);
    }
    QTEST(WindowFixture::focusName(), "focus");
    QTEST(fixture.nameBox()->palette().color(QPalette::Base), "nameBox");
    QTEST(fixture.urlBox()->palette().color(QPalette::Base), "urlBox");
    QTEST(fixture.nameList()->palette().color(QPalette::Base), "nameList");
    QCOMPARE(fixture.nameList()->editField()->palette().color(QPalette::Base), White);
}

void TestForm1Decor::focusGivenWhileAMessageIsUpTintsOnReturn()
{
    WindowFixture fixture;
    // As a message box does: another window is active while the message is
    // up, and the handler moves the focus before this one is active again.
    QWidget message;
    // The handler runs while the message is being reported, so the main window has already lost
    // activation when the focus is moved to the box to be filled.
    fixture.messenger.onMessage = [&] {
        message.show();
        message.activateWindow();
        QTRY_VERIFY(message.isActiveWindow());
    };
    fixture.urlBox()->setText("u");
    QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);
    QCOMPARE(fixture.messenger.texts(), QStringList{"Enter a name for URL."});
    message.hide();
    fixture.window->activateWindow();
    QTRY_VERIFY(fixture.window->isActiveWindow());
    QCOMPARE(WindowFixture::focusName(), QStringLiteral("Frequencytext"));
    QCOMPARE(fixture.nameBox()->palette().color(QPalette::Base), Highlight);

    // The same on the way from one tinted box to another.
    fixture.nameBox()->setText("n");
    fixture.urlBox()->clear();
    // Return in the name box submits like the Add button. With the URL now empty, the focus has to
    // go from the tinted name box to the URL box, and the tint must leave the first as it reaches
    // the second.
    QTest::keyClick(fixture.nameBox(), Qt::Key_Return);
    message.hide();
    fixture.window->activateWindow();
    QTRY_VERIFY(fixture.window->isActiveWindow());
    QCOMPARE(WindowFixture::focusName(), QStringLiteral("Durationtext"));
    QCOMPARE(fixture.nameBox()->palette().color(QPalette::Base), White);
    QCOMPARE(fixture.urlBox()->palette().color(QPalette::Base), Highlight);
}

QTEST_MAIN(TestForm1Decor)
#include "tst_form1_decor.moc"
