/*
 * Checks that a table of names and URLs changes both columns or neither, and that views hear of a
 * change just when it is made. Qt Test calls init() before each data row, which puts the same
 * three pairs back, so the tests can share m_links. Failures come in two ways: changing() throws
 * for a chosen column, or operator new fails after a set count of allocations. Afterwards both
 * columns are read back as plain string lists and the model's signals are counted.
 */
#include "model/link_list.h"

#include "allocation_failure.h"

#include <QSignalSpy>
#include <QTest>

#include <new>
#include <stdexcept>

namespace {

// Links whose given column fails once, as when memory runs out.
class FailingLinks : public LinkList {
public:
    int failingColumn = -1;

protected:
    // Disarms itself before throwing, so a second call during the same change goes through. The
    // tests read failingColumn afterwards: -1 shows that the chosen column was reached.
    void changing(Column column) override
    {
        if (column == failingColumn) {
            failingColumn = -1;
            throw std::runtime_error("out of memory");
        }
    }
};

// Longer than LinkList::ShownLength, so that display and edit text differ, and ASCII throughout,
// so that names().isAscii() holds for the starting list.
const QString LongName(70000, u'n');

} // namespace

class TestLinkList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void changesReachBothColumnsAndTheViews_data();
    void changesReachBothColumnsAndTheViews();
    void aChangeThatFailsChangesNeither_data();
    void aChangeThatFailsChangesNeither();
    void anEditThatRunsOutOfMemoryChangesNeither_data();
    void anEditThatRunsOutOfMemoryChangesNeither();
    void aViewIsShownNoMoreThanARowHolds();
    void resetTakesOnlyPairs();

private:
    FailingLinks m_links;
};

void TestLinkList::init()
{
    // Leaves failingColumn alone; that goes back to -1 through its own throw.
    m_links.reset(TextList({ "a", "b", LongName }), TextList({ "x", "y", "z" }));
}

void TestLinkList::changesReachBothColumnsAndTheViews_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("signal");

    // The 3 is the row the new pair is to get, one past the last of three. append() takes no row,
    // so the number is compared with the signal alone.
    QTest::newRow("append") << "append" << 3 << QStringList { "a", "b", LongName, "n" }
                            << QStringList { "x", "y", "z", "u" } << "inserted";
    QTest::newRow("replace") << "replace" << 1 << QStringList { "a", "n", LongName }
                             << QStringList { "x", "u", "z" } << "changed";
    QTest::newRow("remove the first")
        << "remove" << 0 << QStringList { "b", LongName } << QStringList { "y", "z" } << "removed";
    QTest::newRow("remove the long name")
        << "remove" << 2 << QStringList { "a", "b" } << QStringList { "x", "y" } << "removed";
}

void TestLinkList::changesReachBothColumnsAndTheViews()
{
    QFETCH(QString, change);
    QFETCH(int, row);
    // The spies are made after init() has reset the model, so they count what this one change
    // sends.
    QSignalSpy inserted(&m_links, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m_links, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&m_links, &QAbstractItemModel::dataChanged);
    if (change == "append")
        m_links.append("n", "u");
    else if (change == "replace")
        m_links.replace(row, "n", "u");
    else
        m_links.remove(row);
    QTEST(m_links.names().toStringList(), "names");
    QTEST(m_links.urls().toStringList(), "urls");
    QCOMPARE(m_links.rowCount(), int(m_links.size()));

    QFETCH(QString, signal);
    QCOMPARE(inserted.count(), signal == "inserted" ? 1 : 0);
    QCOMPARE(removed.count(), signal == "removed" ? 1 : 0);
    // For "changed" this refers to the empty removed spy, which is harmless because spy is read
    // only inside the next block.
    const QSignalSpy &spy = signal == "inserted" ? inserted : removed;
    if (signal != "changed") {
        // Arguments 1 and 2 of both row signals are the first and last row; for a single row they
        // are equal. The counts above end the test first if the spy is empty, so first() has an
        // entry to read.
        QCOMPARE(spy.first().at(1).toInt(), row);
        QCOMPARE(spy.first().at(2).toInt(), row);
        return;
    }
    // A cell at a time, so that each view repaints its own row alone.
    QCOMPARE(changed.count(), 2);
    // The column serves as the number of the signal too: the names' cell must be announced first,
    // then the URLs' cell, each as both corners of its range.
    for (int column : { 0, 1 }) {
        const QModelIndex cell = m_links.index(row, column);
        QCOMPARE(changed.at(column).at(0).value<QModelIndex>(), cell);
        QCOMPARE(changed.at(column).at(1).value<QModelIndex>(), cell);
    }
}

void TestLinkList::aChangeThatFailsChangesNeither_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("failingColumn");

    // The same six changes are made with each column failing in turn, twelve rows in all.
    for (const int column : { int(LinkList::Names), int(LinkList::Urls) }) {
        const char *failing = column == LinkList::Names ? "names fail: " : "URLs fail: ";
        QTest::addRow("%s%s", failing, "append") << "append" << 3 << column;
        QTest::addRow("%s%s", failing, "replace the first") << "replace" << 0 << column;
        QTest::addRow("%s%s", failing, "replace the long name") << "replace" << 2 << column;
        QTest::addRow("%s%s", failing, "remove the first") << "remove" << 0 << column;
        QTest::addRow("%s%s", failing, "remove the middle") << "remove" << 1 << column;
        QTest::addRow("%s%s", failing, "remove the long name") << "remove" << 2 << column;
    }
}

void TestLinkList::aChangeThatFailsChangesNeither()
{
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, failingColumn);
    QSignalSpy inserted(&m_links, &QAbstractItemModel::rowsInserted);
    // Selections already react when a removal is announced, so a removal begun and then taken back
    // would be noticed here though no row went.
    QSignalSpy removing(&m_links, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&m_links, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&m_links, &QAbstractItemModel::dataChanged);
    m_links.failingColumn = failingColumn;
    if (change == "append")
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_links.append("n", "u"));
    else if (change == "replace")
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_links.replace(row, "n", "u"));
    else
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_links.remove(row));
    // Tells a throw from the chosen column apart from another runtime_error, and shows that
    // nothing is left armed for the next row.
    QCOMPARE(m_links.failingColumn, -1);
    QCOMPARE(m_links.names().toStringList(), QStringList({ "a", "b", LongName }));
    QCOMPARE(m_links.urls().toStringList(), QStringList({ "x", "y", "z" }));
    QVERIFY(m_links.names().isAscii());
    // A view hears of nothing, and so keeps what it had, as its selection.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removing.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestLinkList::anEditThatRunsOutOfMemoryChangesNeither_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");

    const QString longUrl(70000, u'u');
    QTest::newRow("short texts") << 1 << "n"
                                 << "u" << QStringList { "a", "n", LongName }
                                 << QStringList { "x", "u", "z" };
    QTest::newRow("the names' block packed again")
        << 0 << LongName << "u" << QStringList { LongName, "b", LongName }
        << QStringList { "u", "y", "z" };
    // The names are taken in first: were taking in the URLs to allocate,
    // the names would be left changed.
    QTest::newRow("the URLs' block packed again")
        << 1 << "n" << longUrl << QStringList { "a", "n", LongName }
        << QStringList { "x", longUrl, "z" };
}

// Made again and again, the Edit finds no memory at each of its allocations
// in turn, until it finds all it needs.
void TestLinkList::anEditThatRunsOutOfMemoryChangesNeither()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, url);

    // The number of allocations let through in this pass. If the replacement needs three, passes
    // 0, 1 and 2 fail at the first, second and third, and pass 3 succeeds.
    int failures = 0;
    for (;; ++failures) {
        // Each pass needs the starting list again, because Qt Test calls init() once for the whole
        // row and not for each pass.
        init();
        QSignalSpy changed(&m_links, &QAbstractItemModel::dataChanged);
        // Set last, after init() and the spy, whose own allocations would otherwise use up the
        // count.
        allocationsBeforeFailure = failures;
        try {
            m_links.replace(row, name, url);
        } catch (const std::bad_alloc &) {
            // Must come before the comparisons, which may allocate themselves.
            allocationsBeforeFailure = -1;
            QCOMPARE(m_links.names().toStringList(), QStringList({ "a", "b", LongName }));
            QCOMPARE(m_links.urls().toStringList(), QStringList({ "x", "y", "z" }));
            QCOMPARE(changed.count(), 0);
            continue;
        }
        allocationsBeforeFailure = -1;
        QTEST(m_links.names().toStringList(), "names");
        QTEST(m_links.urls().toStringList(), "urls");
        QCOMPARE(changed.count(), 2);
        break;
    }
    // Without this the test would pass emptily if operator new were not counted: the first pass
    // would succeed with failures still 0.
    QVERIFY2(failures > 0, "no allocation failed");
}

void TestLinkList::aViewIsShownNoMoreThanARowHolds()
{
    // data() without a role asks for the display text, which is cut to ShownLength; the edit role
    // must give all 70000 characters, or an editor would start from a shortened name.
    const QModelIndex longName = m_links.index(2, LinkList::Names);
    QCOMPARE(m_links.data(longName).toString(), QString(LinkList::ShownLength, u'n'));
    QCOMPARE(m_links.data(longName, Qt::EditRole).toString(), LongName);
    QCOMPARE(m_links.data(m_links.index(0, LinkList::Urls)).toString(), QStringLiteral("x"));
    QCOMPARE(m_links.columnCount(), 2);
}

void TestLinkList::resetTakesOnlyPairs()
{
    // Two names against one URL must be refused before anything is touched: the three pairs from
    // init() stay and no reset is announced. The matching pair of lists then gives exactly one
    // reset.
    QSignalSpy reset(&m_links, &QAbstractItemModel::modelReset);
    QVERIFY_THROWS_EXCEPTION(
        std::invalid_argument, m_links.reset(TextList({ "a", "b" }), TextList({ "x" })));
    QCOMPARE(m_links.size(), 3);
    QCOMPARE(reset.count(), 0);
    m_links.reset(TextList({ "c" }), TextList({ "w" }));
    QCOMPARE(m_links.names().at(0), QStringLiteral("c"));
    QCOMPARE(m_links.urls().at(0), QStringLiteral("w"));
    QCOMPARE(reset.count(), 1);
}

QTEST_GUILESS_MAIN(TestLinkList)
#include "tst_link_list.moc"
