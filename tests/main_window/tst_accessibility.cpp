/*
 * Reads the main window through Qt's accessibility interfaces, as a screen reader would, and
 * checks the names, descriptions and roles it meets. Each test builds a WindowFixture of its own.
 * Three of them let readTree walk down from the window and then look into the AccessibleTree it
 * returns, while the one for the lists asks for the interface of whatever widget holds the focus.
 */
#include "window_fixture.h"

#include <QAccessible>
#include <QListView>
#include <QMouseEvent>
#include <QTest>

namespace {

// What one node said of itself, copied out during the walk, so that checks need not go back to the
// live interface.
struct Seen {
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::NoRole;
};

// What a screen reader finds walking the window's accessible tree: each
// control by its object name, and every part that can take the focus.
struct AccessibleTree {
    // Keyed by object name; of two widgets with the same name, the one met later replaces the
    // earlier.
    QHash<QString, Seen> controls;
    QList<Seen> focusable;
};

// Goes depth first and adds to the tree it is given. A null or invalid node ends its branch.
void walk(QAccessibleInterface *node, AccessibleTree &tree)
{
    if (!node || !node->isValid())
        return;
    const Seen seen { node->text(QAccessible::Name), node->text(QAccessible::Description),
        node->role() };
    // Nodes without a widget behind them, such as the items of a list, fail this cast and are not
    // recorded, but their children are still walked below.
    if (const auto *widget = qobject_cast<QWidget *>(node->object())) {
        const QString name = widget->objectName();
        // The decorative lines are shapes, not controls.
        if (!name.isEmpty() && !name.startsWith(u"Line"))
            tree.controls.insert(name, seen);
        // Stands outside the check of the name, so a widget without an object name, such as one
        // nested in a control, is still held to having an accessible name.
        if (widget->focusPolicy() != Qt::NoFocus)
            tree.focusable.append(seen);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), tree);
}

AccessibleTree readTree(QWidget *window)
{
    AccessibleTree tree;
    walk(QAccessible::queryAccessibleInterface(window), tree);
    return tree;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyControlNamed_data();
    void everyControlNamed();
    void everyFocusablePartNamed();
    void listsNamedWhereTheFocusGoes();
    void descriptionsHoldStillWhileTooltipsTurn();
};

void TestAccessibility::everyControlNamed_data()
{
    // The object name to look up in the tree; the next column is the name a screen reader should
    // speak. The two often have nothing in common, as with Help and About.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description"); // empty: not checked
    QTest::addColumn<QAccessible::Role>("role"); // NoRole: not checked

    // Compared character by character, so the two spaces after "short" must match what the window
    // says.
    const QString nameTip = "Enter a short  name for URL.";
    const QString urlTip = "Enter url here.";
    const QString listTip = "Click the list, to edit / delete / open the link.";
    QTest::newRow("name caption") << "Frequencycaption"
                                  << "Give a name"
                                  << "" << QAccessible::StaticText;
    QTest::newRow("name box") << "Frequencytext"
                              << "Give a name" << nameTip << QAccessible::EditableText;
    QTest::newRow("URL caption") << "Durationcaption"
                                 << "Enter URL"
                                 << "" << QAccessible::StaticText;
    QTest::newRow("URL box") << "Durationtext"
                             << "Enter URL" << urlTip << QAccessible::EditableText;
    QTest::newRow("name list heading") << "Label1"
                                       << "Name list"
                                       << "" << QAccessible::StaticText;
    QTest::newRow("URL list heading") << "Label2"
                                      << "URL list"
                                      << "" << QAccessible::StaticText;
    // The role of the two lists is left open here; listsNamedWhereTheFocusGoes checks the roles of
    // their edit field and their open part instead.
    QTest::newRow("name list") << "Frequencylist"
                               << "Name list" << listTip << QAccessible::NoRole;
    QTest::newRow("URL list") << "Durationlist"
                              << "URL list" << listTip << QAccessible::NoRole;
    QTest::newRow("About") << "Help"
                           << "About"
                           << "Click for details about Tovrane." << QAccessible::Button;
    QTest::newRow("Add") << "Frequencyadd"
                         << "Add"
                         << "Click to add the new URL and Name to the list." << QAccessible::Button;
    QTest::newRow("Edit") << "Frequencyedit"
                          << "Edit"
                          << "Select the link in the list and click to edit the URL / Name."
                          << QAccessible::Button;
    QTest::newRow("Delete")
        << "Frequencydelete"
        << "Delete"
        << "Select the link in the list and click to delete the URL and Name from the list."
        << QAccessible::Button;
    QTest::newRow("Open")
        << "Openlink"
        << "Open"
        << "Select the link in the list and click to open the URL in default browser."
        << QAccessible::Button;
    QTest::newRow("credit line") << "Label3"
                                 << "Tovrane keeps your web links. Written by Orsovin."
                                 << "" << QAccessible::StaticText;
}

void TestAccessibility::everyControlNamed()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QAccessible::Role, role);

    WindowFixture fixture;
    const AccessibleTree tree = readTree(fixture.window.get());
    // Checked first because value() gives an empty Seen for a missing key, and the comparisons
    // below would then complain of a wrong name instead of a missing control.
    QVERIFY2(
        tree.controls.contains(control), qPrintable(control + " is not in the accessible tree"));
    const Seen seen = tree.controls.value(control);
    QCOMPARE(seen.name, name);
    if (!description.isEmpty())
        QCOMPARE(seen.description, description);
    if (role != QAccessible::NoRole)
        QCOMPARE(seen.role, role);
}

void TestAccessibility::everyFocusablePartNamed()
{
    WindowFixture fixture;
    const AccessibleTree tree = readTree(fixture.window.get());
    // One for each row of everyControlNamed_data. A control added to the window with an object
    // name changes this count, a reminder to give it a row there too.
    QCOMPARE(tree.controls.size(), 14);
    for (auto control = tree.controls.cbegin(); control != tree.controls.cend(); ++control)
        QVERIFY2(!control->name.isEmpty(), qPrintable(control.key()));
    // Without this, an empty list would let the loop below pass with nothing checked.
    QVERIFY(!tree.focusable.isEmpty());
    for (const Seen &part : tree.focusable)
        QVERIFY2(!part.name.isEmpty(),
            qPrintable(QStringLiteral("an unnamed part, role %1").arg(part.role)));
}

// Tab and clicks put the focus into a list's edit field, so that is what a
// screen reader announces; its open part is read as a list.
void TestAccessibility::listsNamedWhereTheFocusGoes()
{
    WindowFixture fixture;
    for (SimpleComboBox *list : { fixture.nameList(), fixture.urlList() }) {
        const QString heading = list == fixture.nameList() ? "Name list" : "URL list";
        list->setFocus(Qt::TabFocusReason);
        // Asks for the widget that really got the focus, not for the list itself, since the list
        // may hand the focus on to its edit field. With no focus at all the interface is null, and
        // the next line fails.
        QAccessibleInterface *focused
            = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), heading);
        QCOMPARE(focused->role(), QAccessible::EditableText);

        // The view is asked directly, so the list need not be opened for this.
        QAccessibleInterface *open = QAccessible::queryAccessibleInterface(list->listView());
        QVERIFY(open);
        QCOMPARE(open->text(QAccessible::Name), heading);
        QCOMPARE(open->role(), QAccessible::List);
    }
}

void TestAccessibility::descriptionsHoldStillWhileTooltipsTurn()
{
    WindowFixture fixture;
    QLineEdit *box = fixture.urlBox();
    QPushButton *about = fixture.button("Help");
    // Both tooltips are taken together before the mouse moves, to be compared as one text
    // afterwards.
    const QString toolTips = box->toolTip() + about->toolTip();
    for (QWidget *control : { static_cast<QWidget *>(box), static_cast<QWidget *>(about) }) {
        for (int move = 0; move < 3; ++move) {
            // The point shifts by one pixel each time, x being 5, 6 and then 7, so no move repeats
            // the place of the one before. sendEvent returns only after the control has handled
            // the event.
            QMouseEvent event(QEvent::MouseMove, QPointF(5 + move, 5),
                control->mapToGlobal(QPointF(5 + move, 5)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
            QApplication::sendEvent(control, &event);
        }
    }
    // Shows that the moves did turn at least one tooltip; if none had changed, steady descriptions
    // below would prove nothing.
    QVERIFY(box->toolTip() + about->toolTip() != toolTips);

    const AccessibleTree tree = readTree(fixture.window.get());
    // These are the same descriptions that everyControlNamed_data expects of a window whose
    // tooltips have not been turned.
    QCOMPARE(tree.controls.value("Durationtext").description, QString("Enter url here."));
    QCOMPARE(tree.controls.value("Help").description, QString("Click for details about Tovrane."));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
