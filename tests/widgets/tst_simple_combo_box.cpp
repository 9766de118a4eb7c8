/*
 * Drives a combo box over a three-row link list, partly by changing the list and partly by
 * simulated clicks and keys, and compares the selected position, the current text and the number
 * of picked() signals. Entries are changed through the list alone, and the combo box hears of it
 * by the model's signals. A new list and combo box are built before each test and each row of its
 * data table, so no selection or typed text carries over.
 */
#include "model/link_list.h"
#include "widgets/simple_combo_box.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

class TestSimpleComboBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keepsInsertionOrder();
    void replaceAndRemoveKeepTheSelectionOnItsEntry_data();
    void replaceAndRemoveKeepTheSelectionOnItsEntry();
    void settingTheSelectionFromCode();
    void pickByMouse();
    void pickByKeyboard_data();
    void pickByKeyboard();
    void typedTextIsTheCurrentText();
    void handlesAHundredThousandEntries();

private:
    // The combo box shows the URLs, the second column.
    LinkList *m_links = nullptr;
    SimpleComboBox *m_combo = nullptr;
};

void TestSimpleComboBox::init()
{
    m_links = new LinkList;
    // The URLs are out of alphabetical order, so a list that sorted its entries would not pass for
    // one that keeps them as added.
    m_links->reset(TextList({"n0", "n1", "n2"}), TextList({"zeta", "alpha", "mid"}));
    m_combo = new SimpleComboBox;
    m_combo->showColumn(m_links, LinkList::Urls);
    m_combo->resize(133, 126);
    m_combo->show();
    // Row rectangles, clicks and page steps depend on the size the list gets once the window is
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_combo));
}

void TestSimpleComboBox::cleanup()
{
    // The combo box reads its texts through a plain pointer to the list, so it goes first. Neither
    // object has a parent that would delete it.
    delete m_combo;
    m_combo = nullptr;
    delete m_links;
    m_links = nullptr;
}

void TestSimpleComboBox::keepsInsertionOrder()
{
    m_links->append(QStringLiteral("n3"), QStringLiteral("beta"));
    QCOMPARE(m_combo->texts().toStringList(), QStringList({QStringLiteral("zeta"), QStringLiteral("alpha"),
                                            QStringLiteral("mid"), QStringLiteral("beta")}));
    QCOMPARE(m_combo->count(), 4);
    QCOMPARE(m_combo->listView()->model()->rowCount(), 4);
    QCOMPARE(m_combo->selectedPosition(), -1);
    QCOMPARE(m_combo->currentText(), QString());
}

void TestSimpleComboBox::replaceAndRemoveKeepTheSelectionOnItsEntry_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("textAfter");

    QTest::newRow("replace the selected entry shows its new text")
        << 1 << "replace" << 1 << QStringList{"zeta", "new", "mid"} << 1 << "new";
    QTest::newRow("replace another entry leaves the text")
        << 1 << "replace" << 2 << QStringList{"zeta", "alpha", "new"} << 1 << "alpha";
    // Removing row 0 lowers the selected position by last - first + 1, here 0 - 0 + 1, so 2
    // becomes 1 and still names "mid".
    QTest::newRow("remove before the selection moves it up")
        << 2 << "remove" << 0 << QStringList{"alpha", "mid"} << 1 << "mid";
    QTest::newRow("remove after the selection keeps it")
        << 0 << "remove" << 2 << QStringList{"zeta", "alpha"} << 0 << "zeta";
    QTest::newRow("remove the selected entry clears selection and text")
        << 1 << "remove" << 1 << QStringList{"zeta", "mid"} << -1 << "";
}

void TestSimpleComboBox::replaceAndRemoveKeepTheSelectionOnItsEntry()
{
    QFETCH(int, selected);
    QFETCH(QString, operation);
    QFETCH(int, position);
    m_combo->setSelectedPosition(selected);
    // Selecting the start entry has already signalled a pick. Made here, the spy counts only what
    // the change to the list causes, which must be none.
    QSignalSpy picked(m_combo, &SimpleComboBox::picked);
    if (operation == QLatin1String("replace"))
        m_links->replace(position, QStringLiteral("n"), QStringLiteral("new"));
    else
        m_links->remove(position);
    QTEST(m_combo->texts().toStringList(), "items");
    QTEST(m_combo->selectedPosition(), "selectedAfter");
    QTEST(m_combo->currentText(), "textAfter");
    QCOMPARE(picked.count(), 0);
    // The selection is held twice, by the combo box and by the list's selection model, and the two
    // must not drift apart. An empty selection is read as -1, so the cleared case can be compared
    // as well.
    const QModelIndexList shown = m_combo->listView()->selectionModel()->selectedIndexes();
    QCOMPARE(shown.isEmpty() ? -1 : shown.first().row(), m_combo->selectedPosition());
}

void TestSimpleComboBox::settingTheSelectionFromCode()
{
    QSignalSpy picked(m_combo, &SimpleComboBox::picked);
    m_combo->setSelectedPosition(2);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(m_combo->currentText(), QStringLiteral("mid"));

    m_combo->setSelectedPosition(2);
    QCOMPARE(picked.count(), 1);

    // Text typed over the entry gives way to it again, without a pick.
    m_combo->editField()->setText("typed over");
    m_combo->setSelectedPosition(2);
    QCOMPARE(m_combo->currentText(), QStringLiteral("mid"));
    QCOMPARE(picked.count(), 1);

    // Position 7 lies past the last of three entries and counts as -1. That differs from 2, so
    // this clearing is signalled as a pick.
    m_combo->setSelectedPosition(7);
    QCOMPARE(m_combo->selectedPosition(), -1);
    QCOMPARE(picked.count(), 2);
}

void TestSimpleComboBox::pickByMouse()
{
    QSignalSpy picked(m_combo, &SimpleComboBox::picked);
    QListView *view = m_combo->listView();
    // The index has to name the shown column, as visualRect() gives an empty rectangle for another
    // one.
    const QPoint second = view->visualRect(view->model()->index(1, view->modelColumn())).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(m_combo->selectedPosition(), 1);
    QCOMPARE(m_combo->currentText(), QStringLiteral("alpha"));
    QCOMPARE(picked.count(), 1);
    // The click lands on the list, but the focus goes to the combo box, whose focus proxy is the
    // edit field.
    QVERIFY(m_combo->editField()->hasFocus());

    // A second click on the same entry is a pick too: it puts back its text.
    m_combo->editField()->setText(QStringLiteral("typed over"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(m_combo->currentText(), QStringLiteral("alpha"));
    QCOMPARE(picked.count(), 2);

    // Below the last entry there is nothing to pick.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 2));
    QCOMPARE(m_combo->selectedPosition(), 1);
    QCOMPARE(picked.count(), 2);
}

void TestSimpleComboBox::pickByKeyboard_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("picks");

    QTest::newRow("down from nothing picks the first") << -1 << int(Qt::Key_Down) << 0 << 1;
    // From -1 the step up leads to -2, which is bounded to 0.
    QTest::newRow("up from nothing picks the first") << -1 << int(Qt::Key_Up) << 0 << 1;
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1 << 1;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 1 << 1;
    // 2 + 1 is bounded to 2, the position already held, so nothing is picked.
    QTest::newRow("down at the last entry stays") << 2 << int(Qt::Key_Down) << 2 << 0;
    QTest::newRow("up at the first entry stays") << 0 << int(Qt::Key_Up) << 0 << 0;
    // A page is one row less than the whole rows shown, so at least three must fit for one key
    // press to get from 0 to 2.
    QTest::newRow("page down stops at the last") << 0 << int(Qt::Key_PageDown) << 2 << 1;
}

void TestSimpleComboBox::pickByKeyboard()
{
    QFETCH(int, start);
    QFETCH(int, key);
    m_combo->setSelectedPosition(start);
    m_combo->editField()->setFocus();
    QSignalSpy picked(m_combo, &SimpleComboBox::picked);
    // The key goes to the edit field, where the combo box filters it out and moves the selection
    // instead.
    QTest::keyClick(m_combo->editField(), Qt::Key(key));
    QTEST(m_combo->selectedPosition(), "selected");
    QTEST(int(picked.count()), "picks");
    QCOMPARE(m_combo->currentText(), m_combo->itemText(m_combo->selectedPosition()));
    QCOMPARE(m_combo->editField()->cursorPosition(), 0);
}

void TestSimpleComboBox::typedTextIsTheCurrentText()
{
    m_combo->setSelectedPosition(0);
    m_combo->editField()->setFocus();
    m_combo->editField()->selectAll();
    QTest::keyClicks(m_combo->editField(), QStringLiteral("typed"));
    // Typing touches only the edit field: the selected position and the entry in the list stay as
    // they were.
    QCOMPARE(m_combo->currentText(), QStringLiteral("typed"));
    QCOMPARE(m_combo->selectedPosition(), 0);
    QCOMPARE(m_combo->itemText(0), QStringLiteral("zeta"));
}

void TestSimpleComboBox::handlesAHundredThousandEntries()
{
    QStringList many = m_links->urls().toStringList();
    for (int i = 0; i < 100000; ++i)
        many.append(QString::number(i));
    m_links->reset(TextList(many), TextList(many));
    m_combo->setSelectedPosition(-1);
    QCOMPARE(m_combo->count(), 100003);
    m_combo->setSelectedPosition(100002);
    // The three URLs from init() come before the numbers, so position p holds p - 3: 100002 shows
    // 99999.
    QCOMPARE(m_combo->currentText(), QStringLiteral("99999"));
    m_links->remove(0);
    QCOMPARE(m_combo->selectedPosition(), 100001);
    QListView *view = m_combo->listView();
    // The selected row moved up by one with the removal, and the list has to follow it: the row
    // must still lie at least partly in the viewport.
    QVERIFY(view->visualRect(view->model()->index(100001, LinkList::Urls))
                .intersects(view->viewport()->rect()));
}

QTEST_MAIN(TestSimpleComboBox)
#include "tst_simple_combo_box.moc"
