/*
 * Checks picking and opening links in a Form1 loaded with three of them. A pick in either list, by
 * mouse or keyboard, must bring the other list to the same position and fill both text boxes.
 * Opening hands the text of the URL list, not that of the URL box, to a recording opener, whose
 * preset outcome decides which message follows, if any. The Help button must show its text and
 * leave links and opener alone.
 */
#include "link_files.h"
#include "window_fixture.h"

#include <QSignalSpy>
#include <QTest>

// Test columns carry their values through Qt's meta-type system, so the nested enum is declared to
// it, at global scope and before its first use.
Q_DECLARE_METATYPE(UrlOpener::Outcome::Kind)

using LinkFiles::ThreeLinks;

class TestForm1SelectionOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickSelectsThePairAndFillsTheBoxes_data();
    void pickSelectsThePairAndFillsTheBoxes();
    void open_data();
    void open();
    void about();
};

void TestForm1SelectionOpen::pickSelectsThePairAndFillsTheBoxes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("position");

    QTest::newRow("mouse in the name list") << "Frequencylist" << "mouse" << 2;
    QTest::newRow("mouse in the URL list") << "Durationlist" << "mouse" << 1;
    QTest::newRow("keyboard in the name list") << "Frequencylist" << "keyboard" << 1;
    QTest::newRow("keyboard in the URL list") << "Durationlist" << "keyboard" << 1;
}

void TestForm1SelectionOpen::pickSelectsThePairAndFillsTheBoxes()
{
    QFETCH(QString, list);
    QFETCH(QString, how);
    QFETCH(int, position);

    WindowFixture fixture(ThreeLinks);
    SimpleComboBox *picked = fixture.control<SimpleComboBox>(qPrintable(list));
    SimpleComboBox *other = picked == fixture.nameList() ? fixture.urlList() : fixture.nameList();
    // Both boxes start with a text that no entry should leave there, so they match afterwards only
    // if the pick has overwritten them.
    fixture.nameBox()->setText("stale");
    fixture.urlBox()->setText("stale");

    QSignalSpy pickedSignals(picked, &SimpleComboBox::picked);
    QSignalSpy otherSignals(other, &SimpleComboBox::picked);
    if (how == "mouse") {
        clickEntry(picked, position);
    } else {
        // With nothing selected, the first Down picks position 0 and the second position 1. That
        // is why the keyboard rows expect position 1 and two picks, where a mouse click makes one.
        picked->editField()->setFocus();
        QTest::keyClick(picked->editField(), Qt::Key_Down);
        QTest::keyClick(picked->editField(), Qt::Key_Down);
    }

    QCOMPARE(picked->selectedPosition(), position);
    QCOMPARE(other->selectedPosition(), position);
    QCOMPARE(fixture.nameBox()->text(), fixture.nameList()->itemText(position));
    QCOMPARE(fixture.urlBox()->text(), fixture.urlList()->itemText(position));
    QCOMPARE(fixture.nameList()->currentText(), fixture.nameList()->itemText(position));
    QCOMPARE(fixture.urlList()->currentText(), fixture.urlList()->itemText(position));
    // One pick per user action in the list used; the other list's nested
    // pick finds the first already in place and raises nothing further.
    QCOMPARE(pickedSignals.count(), how == "mouse" ? 1 : 2);
    QCOMPARE(otherSignals.count(), pickedSignals.count());
    QVERIFY(fixture.messenger.shown.isEmpty());
    // The other list changes too, but focus must stay in the one the user worked in.
    QCOMPARE(WindowFixture::focusName(), list);
}

void TestForm1SelectionOpen::open_data()
{
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("typedInUrlList");
    QTest::addColumn<QString>("urlBox");
    QTest::addColumn<UrlOpener::Outcome::Kind>("desktop");
    QTest::addColumn<QString>("reason"); // the desktop's, when it does not open
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("message");

    const auto opens = UrlOpener::Outcome::Opened;
    const QString refused = "The URL in the list is not a web or mail address, so it cannot be opened.";
    QTest::newRow("nothing selected") << -1 << ""
                                      << "ignored" << opens << "" << QStringList()
                                      << "No links are selected in the list to open.";
    // Entry 1 has the URL "y". The box holds something else, which must not be what is opened.
    QTest::newRow("a picked entry, whatever the URL box holds")
        << 1 << ""
        << "https://not-this.example" << opens << "" << QStringList { "y" } << "";
    // Nothing is picked, so the typed text itself is used, and it must arrive unchanged, with its
    // space.
    QTest::newRow("text typed into the URL list's edit field")
        << -1 << "www.typed.example/a b"
        << "" << opens << "" << QStringList { "www.typed.example/a b" } << "";
    QTest::newRow("the text goes to the desktop unchecked")
        << -1 << "not a url at all"
        << "" << opens << "" << QStringList { "not a url at all" } << "";
    // The same entry as in the picked row above; only the opener's answer differs. Judging the
    // text is thus left to the opener, and the window only words the message.
    QTest::newRow("a text that is no address gets a message")
        << 1 << ""
        << "" << UrlOpener::Outcome::NotAnAddress << "" << QStringList() << refused;
    // The opener's reason is put after the window's own words and a colon.
    QTest::newRow("an address the desktop cannot open gets its reason")
        << 1 << ""
        << "" << UrlOpener::Outcome::NotOpened
        << "No application is associated with the specified file for this operation."
        << QStringList()
        << "The URL in the list could not be opened: No application is associated with the "
           "specified file for this operation.";
}

void TestForm1SelectionOpen::open()
{
    QFETCH(int, pick);
    QFETCH(QString, typedInUrlList);
    QFETCH(QString, urlBox);
    QFETCH(UrlOpener::Outcome::Kind, desktop);
    QFETCH(QString, reason);
    QFETCH(QString, message);

    WindowFixture fixture(ThreeLinks);
    // Set before the click, since the opener gives this answer when the window asks it to open
    // something.
    fixture.opener.answer = { desktop, reason };
    if (pick >= 0)
        clickEntry(fixture.nameList(), pick);
    if (!typedInUrlList.isEmpty()) {
        fixture.urlList()->editField()->setFocus();
        QTest::keyClicks(fixture.urlList()->editField(), typedInUrlList);
    }
    // Comes after the pick, because picking fills this box and would overwrite the row's text.
    fixture.urlBox()->setText(urlBox);
    QTest::mouseClick(fixture.button("Openlink"), Qt::LeftButton);

    QTEST(fixture.opener.opened, "opened");
    QCOMPARE(fixture.messenger.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        // The button still has focus while the message is up; once it is dismissed, focus must
        // have moved to the name list.
        QCOMPARE(fixture.messenger.shown.first().focusAtMessage, QStringLiteral("Openlink"));
        QCOMPARE(WindowFixture::focusName(), QStringLiteral("Frequencylist"));
    }
}

void TestForm1SelectionOpen::about()
{
    WindowFixture fixture(ThreeLinks);
    QTest::mouseClick(fixture.button("Help"), Qt::LeftButton);
    QCOMPARE(fixture.messenger.texts(),
             QStringList{"Organize and save webpages as a notepad list. Add, edit, delete or open the "
                         "links in default browser."});
    QVERIFY(fixture.opener.opened.isEmpty());
    QCOMPARE(fixture.nameList()->count(), 3);
}

QTEST_MAIN(TestForm1SelectionOpen)
#include "tst_form1_selection_open.moc"
