/*
 * Tests how the window looks and stands when it opens: position, font, colours, caption, tooltip
 * and cursor of each control, the decorative lines, the fixed frame, the tab order and the empty
 * boxes. Most of it is two tables of expected values, each checked by one test that finds the
 * widget by its object name and compares its properties. Each row opens a fresh window with no
 * mouse moves sent to it, so tooltips are seen in their opening state. A change to the layout has
 * to be matched in the table.
 */
#include "widgets/coloured_push_button.h"
#include "widgets/line_shape.h"
#include "window_fixture.h"

#include <QFontInfo>
#include <QLabel>
#include <QTest>

namespace {

const QColor DarkBlue(0, 0, 192);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

// The order starts with the control that has the focus when the window opens. After the last name,
// Tab is expected to go back to the first.
const QStringList TabCycle = {"Help",          "Frequencytext",   "Durationtext",
                              "Frequencyadd",  "Frequencyedit",   "Frequencydelete",
                              "Openlink",      "Frequencylist",   "Durationlist"};

} // namespace

class TestForm1Layout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyControlAsDrawn_data();
    void everyControlAsDrawn();
    void decorativeLines_data();
    void decorativeLines();
    void windowIsFixedAndCaptioned();
    void opensWithFocusOnAboutAndTabsThroughEveryControl();
    void opensEmptyAndWhite();
};

void TestForm1Layout::everyControlAsDrawn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("hand");

    // Twips at 15 to a pixel; font points at 96 dots per inch.
    const QString nameTip = "Enter a short  name for URL.   ";
    const QString urlTip = "Enter url here.   ";
    const QString headingTip = "Click the list, to edit / delete link.  ";
    const QString listTip = "Click the list, to edit / delete / open the link.";
    QTest::newRow("Frequencycaption") << "Frequencycaption" << "QLabel" << QRect(8, 8, 103, 22) << 19
                                      << White << DarkBlue << "Give a name" << nameTip << false;
    QTest::newRow("Frequencytext") << "Frequencytext" << "QLineEdit" << QRect(120, 8, 265, 27) << 16
                                   << DarkBlue << White << "" << nameTip << false;
    QTest::newRow("Durationcaption") << "Durationcaption" << "QLabel" << QRect(16, 48, 91, 22) << 19
                                     << White << DarkBlue << "Enter URL" << urlTip << false;
    QTest::newRow("Durationtext") << "Durationtext" << "QLineEdit" << QRect(120, 48, 265, 27) << 16
                                  << DarkBlue << White << "" << urlTip << false;
    QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(40, 96, 85, 24) << 21 << White
                            << DarkBlue << "Name list" << headingTip << false;
    QTest::newRow("Label2") << "Label2" << "QLabel" << QRect(184, 96, 75, 24) << 21 << White
                            << DarkBlue << "URL list" << headingTip << false;
    QTest::newRow("Frequencylist") << "Frequencylist" << "SimpleComboBox" << QRect(8, 128, 133, 126)
                                   << 16 << DarkBlue << White << "" << listTip << true;
    QTest::newRow("Durationlist") << "Durationlist" << "SimpleComboBox" << QRect(152, 128, 133, 126)
                                  << 16 << DarkBlue << White << "" << listTip << true;
    // Buttons carry an invalid colour as their foreground, because the test compares only their
    // face colour and never reads this column for them.
    QTest::newRow("Help") << "Help" << "ColouredPushButton" << QRect(312, 96, 67, 27) << 19 << QColor()
                          << Red << "About" << "Click for details about Tovrane.   " << true;
    QTest::newRow("Frequencyadd") << "Frequencyadd" << "ColouredPushButton" << QRect(312, 128, 67, 27)
                                  << 19 << QColor() << Red << "Add"
                                  << "Click to add the new URL and Name to the list.   " << true;
    QTest::newRow("Frequencyedit")
        << "Frequencyedit" << "ColouredPushButton" << QRect(312, 160, 67, 27) << 19 << QColor() << Red
        << "Edit" << "Select the link in the list and click to edit the URL / Name.  " << true;
    QTest::newRow("Frequencydelete")
        << "Frequencydelete" << "ColouredPushButton" << QRect(312, 192, 67, 27) << 19 << QColor()
        << Red << "Delete"
        << "Select the link in the list and click to delete the URL and Name from the list.  " << true;
    QTest::newRow("Openlink")
        << "Openlink" << "ColouredPushButton" << QRect(312, 224, 67, 27) << 19 << QColor() << Red
        << "Open" << "Select the link in the list and click to open the URL in default browser.   "
        << true;
    // The one label with its text at the top left, and the smallest font in the table.
    QTest::newRow("Label3") << "Label3" << "QLabel" << QRect(16, 272, 369, 33) << 13 << White
                            << DarkBlue << "Tovrane keeps your web links. Written by Orsovin."
                            << "Ideas or trouble? Tell Orsovin, who wrote Tovrane.   " << false;
}

void TestForm1Layout::everyControlAsDrawn()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(bool, hand);

    WindowFixture fixture;
    QWidget *control = fixture.control<QWidget>(qPrintable(name));
    // The exact class is compared by name, so a control swapped for a derived class with its own
    // meta-object would fail even if it looked the same.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QTEST(control->geometry(), "geometry");
    QTEST(control->font().pixelSize(), "pixelSize");
    QVERIFY(control->font().bold());
    QCOMPARE(control->font().family(), QStringLiteral("Times New Roman"));
    // Without Times New Roman or its metric twin the captions would not fit.
    QVERIFY2(QStringList({"Times New Roman", "Liberation Serif"}).contains(QFontInfo(control->font()).family()),
             qPrintable(QFontInfo(control->font()).family()));
    QTEST(control->toolTip(), "toolTip");

    if (auto *label = qobject_cast<QLabel *>(control)) {
        QTEST(label->text(), "caption");
        QCOMPARE(label->palette().color(QPalette::WindowText), foreground);
        QCOMPARE(label->palette().color(QPalette::Window), background);
        // The alignment is not in the table, so its single exception is picked out by name.
        const Qt::Alignment alignment = name == "Label3" ? (Qt::AlignLeft | Qt::AlignTop) : Qt::AlignCenter;
        QCOMPARE(label->alignment(), alignment);
        // Self-sizing captions: the text fits the size it was drawn at.
        QVERIFY(label->sizeHint().width() <= label->width() + 2);
    } else if (auto *button = qobject_cast<ColouredPushButton *>(control)) {
        QTEST(button->text(), "caption");
        // The button's colour is read from its own property, not from the palette as for labels
        // and boxes.
        QCOMPARE(button->faceColor(), background);
    } else {
        // Text boxes and lists are checked by their Text and Base colours. Their caption column is
        // left empty and is not compared.
        QCOMPARE(control->palette().color(QPalette::Text), foreground);
        QCOMPARE(control->palette().color(QPalette::Base), background);
    }

    if (hand) {
        QCOMPARE(control->cursor().shape(), Qt::BitmapCursor);
        // The hot spot is the point of the picture that counts as the mouse position, here near
        // its upper edge.
        QCOMPARE(control->cursor().hotSpot(), QPoint(12, 1));
        const QPixmap picture = control->cursor().pixmap();
        // Compared in device-independent pixels, so a picture with more real pixels for a dense
        // screen still passes at 32 by 32.
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(32, 32));
    } else {
        QVERIFY(control->cursor().shape() != Qt::BitmapCursor);
    }
}

// Coordinates are in pixels of the window, given as start and end points. The left and right edges
// run down to 360 and 344, past the window's height of 315, and are cut off there.
void TestForm1Layout::decorativeLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QLine>("line");

    QTest::newRow("Line5 top edge") << "Line5" << QLine(0, 0, 392, 0);
    // This line is not quite upright: it starts at x 1 and ends at x 0.
    QTest::newRow("Line3 left edge") << "Line3" << QLine(1, 0, 0, 360);
    QTest::newRow("Line6 right edge") << "Line6" << QLine(392, 0, 392, 344);
    QTest::newRow("Line1 under the boxes") << "Line1" << QLine(0, 88, 392, 88);
    QTest::newRow("Line2 beside the buttons") << "Line2" << QLine(296, 88, 296, 264);
    QTest::newRow("Line4 over the credit") << "Line4" << QLine(0, 264, 392, 264);
    QTest::newRow("Line7 bottom edge") << "Line7" << QLine(0, 312, 392, 312);
}

void TestForm1Layout::decorativeLines()
{
    QFETCH(QString, name);
    WindowFixture fixture;
    auto *shape = fixture.control<LineShape>(qPrintable(name));
    QTEST(shape->line(), "line");
    QCOMPARE(shape->lineWidth(), 5);
    QCOMPARE(shape->color(), White);
    // The lines must let the mouse through, or they would catch moves and clicks meant for what
    // lies beneath them.
    QVERIFY(shape->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestForm1Layout::windowIsFixedAndCaptioned()
{
    WindowFixture fixture;
    Form1 &window = *fixture.window;
    // The space at the end belongs to the title and is compared with it.
    QCOMPARE(window.windowTitle(), QStringLiteral("Tovrane by, Orsovin "));
    QCOMPARE(window.size(), QSize(395, 315));
    QCOMPARE(window.minimumSize(), QSize(395, 315));
    QCOMPARE(window.maximumSize(), QSize(395, 315));
    // With the smallest and largest size equal, a request for another size has no effect, and the
    // window has to stay at 395 by 315.
    window.resize(600, 500);
    QCOMPARE(window.size(), QSize(395, 315));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.palette().color(QPalette::Window), DarkBlue);
    QVERIFY(window.autoFillBackground());
    QCOMPARE(window.font().pixelSize(), 15);
}

// Records the opening focus and then one name per Tab. Nine Tabs give ten names, which must be the
// cycle followed by its first control again.
void TestForm1Layout::opensWithFocusOnAboutAndTabsThroughEveryControl()
{
    WindowFixture fixture;
    QStringList visited{WindowFixture::focusName()};
    for (int i = 0; i < TabCycle.size(); ++i) {
        // The key goes to whatever has the focus at that moment, so a control that swallowed Tab
        // would show up as a repeated name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(WindowFixture::focusName());
    }
    QCOMPARE(visited, TabCycle + QStringList{"Help"});
}

// White boxes at the start mean that no tint is shown while the opening focus is on a button, and
// a selected position of -1 means that no entry is picked in either list.
void TestForm1Layout::opensEmptyAndWhite()
{
    WindowFixture fixture;
    QVERIFY(fixture.nameBox()->text().isEmpty());
    QVERIFY(fixture.urlBox()->text().isEmpty());
    QCOMPARE(fixture.nameBox()->palette().color(QPalette::Base), White);
    QCOMPARE(fixture.urlBox()->palette().color(QPalette::Base), White);
    QCOMPARE(fixture.nameList()->selectedPosition(), -1);
    QCOMPARE(fixture.urlList()->selectedPosition(), -1);
}

QTEST_MAIN(TestForm1Layout)
#include "tst_form1_layout.moc"
