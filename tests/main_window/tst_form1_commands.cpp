/*
 * Drives the main window's add, edit, delete and open commands with simulated clicks and key
 * presses, and checks what the user would see. A test builds a window fixture over the text of a
 * link file, selects an entry, fills the two boxes and fires a command. The outcome is then read
 * from the lists, the boxes, the keyboard focus and the fixture's record of messages and opened
 * addresses. Selecting must come before typing, because a selection fills the boxes. Some tests
 * also close the window and check the file that this writes.
 */
#include "link_files.h"
#include "model/link_list.h"
#include "window_fixture.h"

#include <QListView>
#include <QSignalBlocker>
#include <QTest>

#include <stdexcept>

using LinkFiles::ThreeLinks;

namespace {

// The tests compare messages as whole texts, so a change of wording in the window has to be made
// here as well.
const QString EnterAName = "Enter a name for URL.";
const QString EnterAUrl = "Enter a URL to add.";
const QString NothingToEdit = "No links are selected in the list to edit.";
const QString NothingToRemove = "No links are selected in the list to remove.";

// Links whose URL column fails as often as asked, once the names have changed.
class FailingUrls : public LinkList
{
public:
    // Counts the URL changes still to fail. At 0 the list behaves as its base class does, so the
    // fixture can load its links before a test arms the failure.
    int failures = 0;

protected:
    void changing(Column column) override
    {
        // Counting down before the throw makes a failure happen once: with 1 set, the first URL
        // change throws and later ones go through. Changes to the names are let pass, which is
        // what leaves a command half done.
        if (column == Urls && failures > 0) {
            --failures;
            throw std::runtime_error("out of memory");
        }
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner of the same name ending in _data
// runs once for every row that the partner adds.
class TestForm1Commands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void textsLongerThanABoxHolds_data();
    void textsLongerThanABoxHolds();
    void otherKeysPassThrough();
    void aChangeThatFailsHalfWayLeavesThePairs_data();
    void aChangeThatFailsHalfWayLeavesThePairs();
    void aSessionOfCommandsIsSavedOnClosing();
};

void TestForm1Commands::command_data()
{
    QTest::addColumn<int>("select");       // picked before typing; -1 for none
    QTest::addColumn<bool>("mismatch");    // the URL list then moved on by itself
    QTest::addColumn<QString>("nameText");
    QTest::addColumn<QString>("urlText");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Read only in rows that expect a message; the others leave it empty.
    QTest::addColumn<QString>("focusAtMessage");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("nameTextAfter");
    QTest::addColumn<QString>("urlTextAfter");
    // Position in the name list, with -1 for no selection. The URL list is compared with it
    // separately, except in the mismatch rows.
    QTest::addColumn<int>("selectedAfter");

    const QStringList names{"a", "b", "c"};
    const QStringList urls{"x", "y", "z"};
    const QString none;

    // Add, by the button.
    QTest::newRow("add appends at the end and keeps the selection")
        << 1 << false << "new" << "http://new" << "add" << none << none << "Frequencytext"
        << names + QStringList{"new"} << urls + QStringList{"http://new"} << "" << "" << 1;
    // The click has put the focus on the button, so it is there while the message shows.
    // Afterwards it moves to the box that needs a text.
    QTest::newRow("add with an empty name")
        << -1 << false << "" << "kept" << "add" << EnterAName << "Frequencyadd" << "Frequencytext"
        << names << urls << "" << "kept" << -1;
    QTest::newRow("add with an empty URL")
        << -1 << false << "kept" << "" << "add" << EnterAUrl << "Frequencyadd" << "Durationtext"
        << names << urls << "kept" << "" << -1;
    QTest::newRow("add with both empty asks for the name first")
        << -1 << false << "" << "" << "add" << EnterAName << "Frequencyadd" << "Frequencytext"
        << names << urls << "" << "" << -1;
    // Only a text of length zero counts as empty; spaces are neither trimmed nor refused.
    QTest::newRow("add accepts a name of spaces")
        << -1 << false << "   " << " " << "add" << none << none << "Frequencytext"
        << names + QStringList{"   "} << urls + QStringList{" "} << "" << "" << -1;
    // Entries are told apart by position, so a second a/x pair is added beside the first.
    QTest::newRow("add accepts a duplicate")
        << -1 << false << "a" << "x" << "add" << none << none << "Frequencytext"
        << names + QStringList{"a"} << urls + QStringList{"x"} << "" << "" << -1;

    // Enter in the name box checks the name first, in the URL box the URL.
    QTest::newRow("enter in the name box adds")
        << -1 << false << "n" << "u" << "enterName" << none << none << "Frequencytext"
        << names + QStringList{"n"} << urls + QStringList{"u"} << "" << "" << -1;
    // The keypad's key arrives as Key_Enter with a modifier, the main one as Key_Return, so both
    // codes need a row.
    QTest::newRow("keypad enter in the URL box adds")
        << -1 << false << "n" << "u" << "keypadEnterUrl" << none << none << "Frequencytext"
        << names + QStringList{"n"} << urls + QStringList{"u"} << "" << "" << -1;
    QTest::newRow("enter in the name box, both empty")
        << -1 << false << "" << "" << "enterName" << EnterAName << "Frequencytext" << "Frequencytext"
        << names << urls << "" << "" << -1;
    // The name passes, so the missing URL is what gets reported. The focus is still in the name
    // box during the message and moves to the URL box after it.
    QTest::newRow("enter in the name box, URL empty")
        << -1 << false << "n" << "" << "enterName" << EnterAUrl << "Frequencytext" << "Durationtext"
        << names << urls << "n" << "" << -1;
    QTest::newRow("enter in the URL box, both empty")
        << -1 << false << "" << "" << "enterUrl" << EnterAUrl << "Durationtext" << "Durationtext"
        << names << urls << "" << "" << -1;
    QTest::newRow("enter in the URL box, name empty keeps the URL")
        << -1 << false << "" << "u" << "enterUrl" << EnterAName << "Durationtext" << "Frequencytext"
        << names << urls << "" << "u" << -1;

    // Edit moves the focus before its message.
    QTest::newRow("edit replaces both entries at the selection")
        << 1 << false << "b" << "http://changed" << "edit" << none << none << "Frequencytext"
        << names << QStringList{"x", "http://changed", "z"} << "" << "" << 1;
    // An empty box refuses the edit even though entry 1 is selected, and the selection survives
    // the refusal.
    QTest::newRow("edit with the name box emptied")
        << 1 << false << "" << "y" << "edit" << NothingToEdit << "Frequencytext" << "Frequencytext"
        << names << urls << "" << "y" << 1;
    QTest::newRow("edit with the URL box emptied")
        << 1 << false << "b" << "" << "edit" << NothingToEdit << "Durationtext" << "Durationtext"
        << names << urls << "b" << "" << 1;
    QTest::newRow("edit with typed boxes and no selection")
        << -1 << false << "typed" << "typed" << "edit" << NothingToEdit << "Frequencytext"
        << "Frequencytext" << names << urls << "typed" << "typed" << -1;
    // The name list stands on 0 and the URL list on 1. They name no single pair, so nothing is
    // changed.
    QTest::newRow("edit with the lists selecting different entries")
        << 0 << true << "typed" << "typed" << "edit" << NothingToEdit << "Frequencytext"
        << "Frequencytext" << names << urls << "typed" << "typed" << 0;

    // Delete removes the selected pair whatever the boxes hold.
    QTest::newRow("delete removes the pair and closes the gap")
        << 1 << false << "b" << "y" << "delete" << none << none << "Frequencytext"
        << QStringList{"a", "c"} << QStringList{"x", "z"} << "" << "" << -1;
    // No entry holds these texts, yet the pair at position 0 goes: the selection alone decides
    // which one.
    QTest::newRow("delete ignores what the boxes say")
        << 0 << false << "other" << "texts" << "delete" << none << none << "Frequencytext"
        << QStringList{"b", "c"} << QStringList{"y", "z"} << "" << "" << -1;
    // The wording in the boxes does not matter, but an empty box still blocks the removal.
    QTest::newRow("delete with the name box emptied")
        << 1 << false << "" << "y" << "delete" << NothingToRemove << "Frequencytext"
        << "Frequencytext" << names << urls << "" << "y" << 1;
    QTest::newRow("delete with the URL box emptied")
        << 1 << false << "b" << "" << "delete" << NothingToRemove << "Durationtext" << "Durationtext"
        << names << urls << "b" << "" << 1;
    QTest::newRow("delete with typed boxes and no selection")
        << -1 << false << "typed" << "typed" << "delete" << NothingToRemove << "Frequencytext"
        << "Frequencytext" << names << urls << "typed" << "typed" << -1;
    QTest::newRow("delete with the lists selecting different entries")
        << 0 << true << "typed" << "typed" << "delete" << NothingToRemove << "Frequencytext"
        << "Frequencytext" << names << urls << "typed" << "typed" << 0;
}

void TestForm1Commands::command()
{
    QFETCH(int, select);
    QFETCH(bool, mismatch);
    QFETCH(QString, nameText);
    QFETCH(QString, urlText);
    QFETCH(QString, command);
    QFETCH(QString, message);

    WindowFixture fixture(ThreeLinks);
    // Done before the boxes are set, since selecting an entry would overwrite the texts of the
    // row.
    if (select >= 0)
        fixture.nameList()->setSelectedPosition(select);
    if (mismatch) {
        // With its signals blocked the URL list cannot announce the move, so the name list stays
        // where it is. The blocker ends with this scope, before the command runs. The rows use
        // this with select 0, so position 1 exists.
        const QSignalBlocker quiet(fixture.urlList());
        fixture.urlList()->setSelectedPosition(select + 1);
    }
    fixture.nameBox()->setText(nameText);
    fixture.urlBox()->setText(urlText);

    if (command == "add") {
        QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);
    } else if (command == "edit") {
        QTest::mouseClick(fixture.button("Frequencyedit"), Qt::LeftButton);
    } else if (command == "delete") {
        QTest::mouseClick(fixture.button("Frequencydelete"), Qt::LeftButton);
    } else {
        // Takes the three key commands: anything but enterName goes to the URL box, and anything
        // but keypadEnterUrl presses Return.
        QLineEdit *box = command == "enterName" ? fixture.nameBox() : fixture.urlBox();
        box->setFocus();
        if (command == "keypadEnterUrl")
            QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(box, Qt::Key_Return);
    }

    if (message.isEmpty()) {
        QCOMPARE(fixture.messenger.texts(), QStringList());
    } else {
        // Comparing the whole list also catches a second message. A failed comparison leaves the
        // test here, so first() below is not reached on an empty list.
        QCOMPARE(fixture.messenger.texts(), QStringList{message});
        QTEST(fixture.messenger.shown.first().focusAtMessage, "focusAtMessage");
    }
    QTEST(WindowFixture::focusName(), "focusAfter");
    QTEST(fixture.nameList()->texts().toStringList(), "names");
    QTEST(fixture.urlList()->texts().toStringList(), "urls");
    QTEST(fixture.nameBox()->text(), "nameTextAfter");
    QTEST(fixture.urlBox()->text(), "urlTextAfter");
    QTEST(fixture.nameList()->selectedPosition(), "selectedAfter");
    // In a mismatch row the lists were set apart on purpose and the refused command leaves them
    // so.
    if (!mismatch)
        QCOMPARE(fixture.urlList()->selectedPosition(), fixture.nameList()->selectedPosition());
}

void TestForm1Commands::textsLongerThanABoxHolds_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("change"); // what the user does to the URL box after the pick
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("urlAfter"); // of the picked entry, or of the added one
    QTest::addColumn<bool>("opens"); // the whole URL reaches the desktop

    const QString none;
    // A line edit holds 32,767 UTF-16 units; a link file can hold longer texts.
    const QString longUrl = "https://example.com/" + QString(40000, u'p');
    // The box cannot take the emoji's second half, nor so its first.
    const QString emojiAtTheEdge = "https://example.com/" + QString(32746, u'e') + "😀tail";
    const QString tooLong = "The box shows only the start of a text too long for it, so a change "
                            "to it cannot be kept. Empty the box to type a new text.";

    // The boxes hold only the starts of the texts. Saving those starts would cut the entry, so an
    // untouched box has to stand for the full stored text.
    QTest::newRow("edit keeps both texts whole") << longUrl << none << "edit" << none << longUrl << false;
    // The address start has 20 units and the letters 32,746, together 32,766. The emoji's first
    // half would be unit 32,767, the last that fits, and its second half one too many.
    QTest::newRow("edit past an emoji at the box's edge keeps it whole")
        << emojiAtTheEdge << none << "edit" << none << emojiAtTheEdge << false;
    QTest::newRow("add of a picked pair copies it whole") << longUrl << none << "add" << none << longUrl << false;
    QTest::newRow("open hands on the whole address") << longUrl << none << "open" << none << longUrl << true;
    QTest::newRow("open past an emoji at the box's edge hands it on whole")
        << emojiAtTheEdge << none << "open" << none << emojiAtTheEdge << true;
    QTest::newRow("edit of a changed first letter is refused, the URL kept whole")
        << longUrl << "first letter" << "edit" << tooLong << longUrl << false;
    QTest::newRow("add of a changed first letter is refused")
        << longUrl << "first letter" << "add" << tooLong << longUrl << false;
    // Typing over a full selection replaces it in one step, so the box is not empty in between and
    // the text still counts as a change to the cut one.
    QTest::newRow("edit of a start typed over without emptying the box is refused")
        << longUrl << "type over" << "edit" << tooLong << longUrl << false;
    QTest::newRow("edit of a box emptied and typed anew takes the new text")
        << longUrl << "empty and type" << "edit" << none << "https://short.example" << false;
    // Setting the text from code is taken as a new text, without a separate step that empties the
    // box.
    QTest::newRow("edit of a box set anew takes the new text")
        << emojiAtTheEdge << "set" << "edit" << none << "https://short.example" << false;
}

void TestForm1Commands::textsLongerThanABoxHolds()
{
    QFETCH(QString, url);
    QFETCH(QString, change);
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(QString, urlAfter);
    QFETCH(bool, opens);

    // The name is too long for its box too, so every row also checks that the name stays whole.
    const QString longName(40000, u'n');
    // The byte order mark is a literal of its own because a hex escape takes in all hex digits
    // that follow: joined to it, the 2 would become part of the last escape. The 2 is the number
    // of entries, and the long pair is the second.
    WindowFixture fixture("\xEF\xBB\xBF" "2\r\n1,\"a\",\"x\"\r\n2,\"" + longName.toUtf8() + "\",\""
                          + url.toUtf8() + "\"\r\n");
    fixture.nameList()->setSelectedPosition(1);
    QLineEdit *box = fixture.urlBox();
    // These two checks make sure that the box really shows a shortened start of the URL; without
    // that the rows would prove nothing.
    QVERIFY(box->text().size() < url.size());
    QVERIFY(url.startsWith(box->text()));
    box->setFocus();
    // The small h becomes a capital H, so the length ends as it began and only the content
    // differs.
    if (change == "first letter") {
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, "H");
    } else if (change == "empty and type") {
        // Backspace on the full selection leaves the box empty for a moment, which is what frees
        // it from the stored text.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "https://short.example");
    } else if (change == "type over") {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, "https://short.example");
    } else if (change == "set") {
        box->setText("https://short.example");
    }

    const char *button = command == "edit" ? "Frequencyedit"
        : command == "add"                 ? "Frequencyadd"
                                           : "Openlink";
    QTest::mouseClick(fixture.button(button), Qt::LeftButton);

    QCOMPARE(fixture.messenger.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(WindowFixture::focusName(), QStringLiteral("Durationtext"));
    QCOMPARE(fixture.opener.opened, opens ? QStringList{url} : QStringList());
    // The file gives positions 0 and 1, so an added pair lands at 2. A refused add leaves two
    // entries, and the picked one at 1 is checked instead.
    const bool added = command == "add" && message.isEmpty();
    const int row = added ? 2 : 1;
    QCOMPARE(fixture.nameList()->count(), added ? 3 : 2);
    QCOMPARE(fixture.nameList()->itemText(row), longName);
    QCOMPARE(fixture.urlList()->itemText(row), urlAfter);
    // The copy must not have altered the entry it was taken from.
    if (added)
        QCOMPARE(fixture.urlList()->itemText(1), url);

    // Closing the window writes the file, so it has to come before the read.
    QVERIFY(fixture.window->close());
    const QByteArray saved = fixture.file.read();
    // Entries in the file are numbered from 1, hence row + 1. Both texts go into a single arg
    // call, so a percent sign in one could not be taken for a place marker.
    QVERIFY(saved.contains(QString("%1,\"%2\",\"%3\"\r\n").arg(row + 1).arg(longName, urlAfter).toUtf8()));
}

// Enter is a command in these boxes; spaces, commas and Backspace must still edit the text and
// neither add an entry nor raise a message.
void TestForm1Commands::otherKeysPassThrough()
{
    WindowFixture fixture(ThreeLinks);
    fixture.nameBox()->setFocus();
    QTest::keyClicks(fixture.nameBox(), "ab c");
    fixture.urlBox()->setFocus();
    QTest::keyClicks(fixture.urlBox(), "x,y");
    QTest::keyClick(fixture.urlBox(), Qt::Key_Backspace);
    QCOMPARE(fixture.nameBox()->text(), QStringLiteral("ab c"));
    QCOMPARE(fixture.urlBox()->text(), QStringLiteral("x,"));
    QVERIFY(fixture.messenger.shown.isEmpty());
    QCOMPARE(fixture.nameList()->count(), 3);
}

void TestForm1Commands::aChangeThatFailsHalfWayLeavesThePairs_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("namesAfterRetry");
    QTest::addColumn<QStringList>("urlsAfterRetry");

    // The command is the button's object name. Each retry starts with the first entry picked and n
    // and u typed: add appends them, edit puts them in place of a and x, and delete ignores them.
    QTest::newRow("add") << "Frequencyadd" << QStringList{"a", "b", "c", "n"}
                         << QStringList{"x", "y", "z", "u"};
    QTest::newRow("edit") << "Frequencyedit" << QStringList{"n", "b", "c"}
                          << QStringList{"u", "y", "z"};
    QTest::newRow("delete") << "Frequencydelete" << QStringList{"b", "c"}
                            << QStringList{"y", "z"};
}

// The names changed and the URLs then failed: the two lists stay pairs, the
// user hears of it, and the next try works.
void TestForm1Commands::aChangeThatFailsHalfWayLeavesThePairs()
{
    QFETCH(QString, command);
    // Declared before the fixture, which is given its address, so it is destroyed after it.
    FailingUrls links;
    WindowFixture fixture(ThreeLinks, &links);
    // Run again before the retry, because the check in between selects another entry and that
    // changes the boxes.
    const auto pickFirstAndType = [&] {
        clickEntry(fixture.nameList(), 0);
        fixture.nameBox()->setText("n");
        fixture.urlBox()->setText("u");
    };
    pickFirstAndType();
    // Set only now, so that loading and picking are not hit by the failure.
    links.failures = 1;
    QTest::mouseClick(fixture.button(qPrintable(command)), Qt::LeftButton);
    // Zero shows that the command reached the URL change and threw; otherwise the unchanged lists
    // below would say nothing.
    QCOMPARE(links.failures, 0);
    QCOMPARE(fixture.nameList()->texts().toStringList(), QStringList({"a", "b", "c"}));
    QCOMPARE(fixture.urlList()->texts().toStringList(), QStringList({"x", "y", "z"}));
    QCOMPARE(fixture.messenger.texts(),
             QStringList{"The change could not be made (out of memory). The list is as it was."});
    // The typed text and the selection are kept, so the user can try again at once.
    QCOMPARE(fixture.nameBox()->text(), QStringLiteral("n"));
    QCOMPARE(fixture.nameList()->selectedPosition(), 0);
    QCOMPARE(fixture.urlList()->selectedPosition(), 0);

    // Each name still opens its own URL.
    clickEntry(fixture.nameList(), 1);
    QTest::mouseClick(fixture.button("Openlink"), Qt::LeftButton);
    QCOMPARE(fixture.opener.opened, QStringList{"y"});

    pickFirstAndType();
    QTest::mouseClick(fixture.button(qPrintable(command)), Qt::LeftButton);
    QTEST(fixture.nameList()->texts().toStringList(), "namesAfterRetry");
    QTEST(fixture.urlList()->texts().toStringList(), "urlsAfterRetry");
    // Still the one message from the failed try: the retry succeeded silently.
    QCOMPARE(fixture.messenger.texts().size(), 1);
    QVERIFY(fixture.window->close());
    // Reading the file back through the store shows that the saved pairs match the lists on
    // screen.
    const LinkStore::Loaded saved = LinkStore(fixture.file.path()).load();
    QTEST(saved.names.toStringList(), "namesAfterRetry");
    QTEST(saved.urls.toStringList(), "urlsAfterRetry");
}

void TestForm1Commands::aSessionOfCommandsIsSavedOnClosing()
{
    WindowFixture fixture(ThreeLinks);
    fixture.nameBox()->setFocus();
    QTest::keyClicks(fixture.nameBox(), "Say \"hi\", world");
    QTest::keyClick(fixture.nameBox(), Qt::Key_Tab);
    // Typing into whichever widget has the focus also checks that Tab leads from the name box to
    // the URL box.
    QTest::keyClicks(QApplication::focusWidget(), "https://example.com/?a=1,2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // Selecting fills the name box with a, so replacing just the URL text turns the first pair
    // into a and x2.
    fixture.nameList()->setSelectedPosition(0);
    fixture.urlBox()->setText("x2");
    QTest::mouseClick(fixture.button("Frequencyedit"), Qt::LeftButton);

    // Selects through the URL list this time. The name list has to follow, or the delete would be
    // refused as a mismatch.
    fixture.urlList()->setSelectedPosition(1);
    QTest::mouseClick(fixture.button("Frequencydelete"), Qt::LeftButton);
    QVERIFY(fixture.messenger.shown.isEmpty());

    QVERIFY(fixture.window->close());
    // Four entries less the deleted b leave three, renumbered without a gap. Quotes inside a text
    // are doubled, and commas are kept because the texts are quoted.
    QCOMPARE(fixture.file.read(), QByteArray("3\r\n1,\"a\",\"x2\"\r\n2,\"c\",\"z\"\r\n"
                                             "3,\"Say \"\"hi\"\", world\",\"https://example.com/?a=1,2\"\r\n"));
}

// Supplies main with the application object that widgets need. The generated moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestForm1Commands)
#include "tst_form1_commands.moc"
