/*
 * Tests a list view whose rows share one height, first its geometry (where rows lie, what a point
 * hits, how far the list scrolls) and then its drawing, by pixel colours and by counting paint
 * events. A shown view over 1000 numbered rows is built for each test and each data row. The
 * vertical scroll bar counts whole rows, not pixels, so its value is the number of the first row
 * shown and can be compared with row numbers directly.
 */
#include "widgets/uniform_list_view.h"

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

namespace {

// A row's text is its original number, so it still tells which row it was after others have been
// removed.
QStringList numbered(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(QString::number(i));
    return rows;
}

// Counts the paint events sent to one widget for as long as the counter lives. Its destruction
// ends the filtering, so it can sit on the stack of a test.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        // The event is only watched: returning true would keep the widget from being painted.
        return false;
    }
};

// The style may shade a highlight slightly.
bool near(const QColor &drawn, const QColor &expected)
{
    // Each channel may be off by up to 11 of 255: 200 matches 211 but not 212.
    return qAbs(drawn.red() - expected.red()) < 12 && qAbs(drawn.green() - expected.green()) < 12
        && qAbs(drawn.blue() - expected.blue()) < 12;
}

} // namespace

// Rows are placed by arithmetic, so what is drawn where, what a click hits
// and how far the list scrolls must agree after every change.
class TestUniformListView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void scrollingBringsTheRowWhereAsked_data();
    void scrollingBringsTheRowWhereAsked();
    void scrollRangeFollowsInsertionsAndRemovals();
    void rowsTakeTheHeightOfTheFirstInTheCurrentFont();
    void selectedRowIsDrawnWhereItIs();
    void aChangeDrawsTheRowsOnce_data();
    void aChangeDrawsTheRowsOnce();
    void activationRedrawsTheRowsOnlyWhenTheirColoursChange_data();
    void activationRedrawsTheRowsOnlyWhenTheirColoursChange();

private:
    QStringListModel *m_model = nullptr;
    UniformListView *m_view = nullptr;
};

void TestUniformListView::init()
{
    m_model = new QStringListModel(numbered(1000));
    m_view = new UniformListView;
    m_view->setModel(m_model);
    // A horizontal scroll bar would take height from the viewport and change how many whole rows
    // fit.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->resize(120, 126);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestUniformListView::cleanup()
{
    // The view goes before the model it shows. The model has no parent, so it must be deleted here
    // too.
    delete m_view;
    delete m_model;
}

void TestUniformListView::scrollingBringsTheRowWhereAsked_data()
{
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("hint");
    QTest::addColumn<QString>("where");

    // The hints travel through the table as int and are cast back in the test.
    const int ensure = QAbstractItemView::EnsureVisible;
    QTest::newRow("far below comes in at the bottom") << 0 << 500 << ensure << "bottom";
    QTest::newRow("above comes in at the top") << 600 << 500 << ensure << "top";
    // Row 500 is the third row shown from 498, so this needs room for at least three whole rows.
    QTest::newRow("already shown stays put") << 498 << 500 << ensure << "unmoved";
    QTest::newRow("at the top") << 0 << 500 << int(QAbstractItemView::PositionAtTop) << "top";
    QTest::newRow("at the bottom")
        << 0 << 500 << int(QAbstractItemView::PositionAtBottom) << "bottom";
    // The scroll bar goes to 999 - shown + 1, which is exactly its maximum of 1000 - shown.
    QTest::newRow("the last row") << 0 << 999 << ensure << "bottom";
    QTest::newRow("the first row") << 900 << 0 << ensure << "top";
}

void TestUniformListView::scrollingBringsTheRowWhereAsked()
{
    QFETCH(int, startAt);
    QFETCH(int, row);
    QFETCH(int, hint);
    QFETCH(QString, where);

    m_view->verticalScrollBar()->setValue(startAt);
    const QModelIndex index = m_model->index(row);
    const QRect before = m_view->visualRect(index);
    m_view->scrollTo(index, QAbstractItemView::ScrollHint(hint));
    const QRect rect = m_view->visualRect(index);
    const QRect shown = m_view->viewport()->rect();

    QVERIFY(shown.contains(rect));
    // At the bottom a strip lower than one row may stay free, as scrolling goes by whole rows.
    // With a viewport of 120 pixels and rows of 17, seven rows end after 119 and leave 1.
    if (where == "top")
        QCOMPARE(rect.top(), 0);
    else if (where == "bottom")
        QVERIFY(shown.bottom() - rect.bottom() < rect.height());
    else
        QCOMPARE(rect, before);
    QCOMPARE(m_view->indexAt(rect.center()), index);
    QCOMPARE(m_view->indexAt(rect.topLeft()), index);
    // One pixel below the rectangle the next row begins. After row 999 there is none, and both
    // sides are invalid indexes.
    QCOMPARE(m_view->indexAt(rect.bottomLeft() + QPoint(0, 1)), m_model->index(row + 1));
}

void TestUniformListView::scrollRangeFollowsInsertionsAndRemovals()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // The page step is the number of whole rows that fit.
    const int shown = bar->pageStep();
    QVERIFY(shown > 1);
    QCOMPARE(bar->maximum(), 1000 - shown);

    bar->setValue(bar->maximum());
    // Just as many rows stay as fit, so the range shrinks to nothing and the bar falls back from
    // its maximum to 0. If 7 fit, 993 rows go and the new first row reads "993".
    m_model->removeRows(0, 1000 - shown);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(m_view->indexAt(QPoint(1, 1)), m_model->index(0));
    QCOMPARE(m_view->indexAt(QPoint(1, 1)).data().toString(), QString::number(1000 - shown));

    m_model->insertRows(shown, 10);
    QCOMPARE(bar->maximum(), 10);
    m_model->removeRows(0, m_model->rowCount());
    // Without rows the row height is 0. The range must still come out as 0, and a point must hit
    // nothing rather than lead to a division by zero.
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!m_view->indexAt(QPoint(1, 1)).isValid());
}

void TestUniformListView::rowsTakeTheHeightOfTheFirstInTheCurrentFont()
{
    const int small = m_view->visualRect(m_model->index(3)).height();
    QCOMPARE(small, m_view->sizeHintForRow(0));
    QFont large = m_view->font();
    // QFontInfo gives the pixel size in use, where QFont::pixelSize() is -1 for a font set in
    // points.
    large.setPixelSize(3 * QFontInfo(large).pixelSize());
    m_view->setFont(large);
    const int tall = m_view->visualRect(m_model->index(3)).height();
    // Margins need not grow with the font, so the height is only required to more than double.
    QVERIFY(tall > 2 * small);
    QCOMPARE(tall, m_view->sizeHintForRow(0));
    // The list is not scrolled, so row 3 starts below exactly three rows of the new height.
    QCOMPARE(m_view->visualRect(m_model->index(3)).top(), 3 * tall);
    QCOMPARE(m_view->verticalScrollBar()->pageStep(), m_view->viewport()->height() / tall);
}

void TestUniformListView::selectedRowIsDrawnWhereItIs()
{
    const QModelIndex picked = m_model->index(700);
    m_view->selectionModel()->setCurrentIndex(picked, QItemSelectionModel::ClearAndSelect);
    // In the centre the selected row has neighbours drawn above and below it, which the last two
    // checks need.
    m_view->scrollTo(picked, QAbstractItemView::PositionAtCenter);
    const QRect rect = m_view->visualRect(picked);
    const QImage drawn = m_view->viewport()->grab().toImage();
    const QColor highlight = m_view->palette().color(QPalette::Highlight);
    const QColor base = m_view->palette().color(QPalette::Base);
    // The far right of a row holds no text: only its background.
    const int x = rect.right() - 2;
    QVERIFY(near(drawn.pixelColor(x, rect.center().y()), highlight));
    // Two pixels above lies row 699 and three below lies row 701. Neither is selected, so a
    // highlight drawn out of place shows up here.
    QVERIFY(near(drawn.pixelColor(x, rect.top() - 2), base));
    QVERIFY(near(drawn.pixelColor(x, rect.bottom() + 3), base));
}

// Each change lays the rows out at once; the layout QListView would do later
// on top of it would draw them all a second time.
void TestUniformListView::aChangeDrawsTheRowsOnce_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("insertion") << "insert";
    QTest::newRow("removal") << "remove";
    QTest::newRow("reset") << "reset";
    // All rows take their height from the first, so a change to it needs a new layout, while a
    // change to another row needs only drawing.
    QTest::newRow("the first row's text") << "first";
    QTest::newRow("another row's text") << "other";
    QTest::newRow("font") << "font";
}

void TestUniformListView::aChangeDrawsTheRowsOnce()
{
    QFETCH(QString, change);

    QScrollBar *bar = m_view->verticalScrollBar();
    PaintCounter rows(m_view->viewport());
    PaintCounter marker(bar);
    // Whatever is due to be drawn is drawn with the scroll bar.
    const auto drawWhatIsDue = [&] {
        // The bar and the rows share a window, and its pending updates are painted together. The
        // bar's paint event therefore marks the end of a round, even one in which the rows draw
        // nothing and there would be no event to wait for.
        marker.count = 0;
        bar->update();
        return QTest::qWaitFor([&] { return marker.count > 0; });
    };
    const auto nothingLeftToDraw = [&] {
        rows.count = 0;
        return drawWhatIsDue() && rows.count == 0;
    };
    // Repaints left over from showing the window would be counted as the change's own, so rounds
    // are repeated until one passes without the rows. That also leaves their count at 0.
    QTRY_VERIFY(nothingLeftToDraw());

    if (change == "insert")
        m_model->insertRows(3, 1);
    else if (change == "remove")
        m_model->removeRows(3, 1);
    else if (change == "reset")
        m_model->setStringList(numbered(500));
    else if (change == "first" || change == "other")
        m_model->setData(m_model->index(change == "first" ? 0 : 3), QStringLiteral("changed"));
    else
        m_view->setFont(QFont(m_view->font().family(), 30));
    // A layout asked for later runs once the event loop has gone round.
    QVERIFY(drawWhatIsDue());
    QVERIFY(drawWhatIsDue());
    // The rounds reset only the marker, so this is the sum of both: 0 would mean the change was
    // not drawn, 2 that it was drawn twice.
    QCOMPARE(rows.count, 1);
}

void TestUniformListView::activationRedrawsTheRowsOnlyWhenTheirColoursChange_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<bool>("inactiveHighlightDiffers");

    QTest::newRow("activated, same colours") << int(QEvent::WindowActivate) << false;
    QTest::newRow("deactivated, same colours") << int(QEvent::WindowDeactivate) << false;
    QTest::newRow("activated, other highlight") << int(QEvent::WindowActivate) << true;
    QTest::newRow("deactivated, other highlight") << int(QEvent::WindowDeactivate) << true;
}

void TestUniformListView::activationRedrawsTheRowsOnlyWhenTheirColoursChange()
{
    QFETCH(int, event);
    QFETCH(bool, inactiveHighlightDiffers);

    QPalette palette = m_view->palette();
    // Platforms may give inactive windows other colours. Copying each active role over the
    // inactive one makes the two groups equal, so only the green highlight below can make them
    // differ.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = QPalette::ColorRole(role);
        palette.setBrush(QPalette::Inactive, colorRole, palette.brush(QPalette::Active, colorRole));
    }
    if (inactiveHighlightDiffers)
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::green);
    m_view->setPalette(palette);
    m_view->selectionModel()->select(m_model->index(1), QItemSelectionModel::Select);
    QScrollBar *bar = m_view->verticalScrollBar();
    PaintCounter rows(m_view->viewport());
    PaintCounter marker(bar);
    // Whatever is due to be drawn is drawn with the scroll bar.
    const auto drawWhatIsDue = [&] {
        // Unlike in the test above, the rows' count is reset as well, so it covers the latest
        // round alone.
        rows.count = marker.count = 0;
        bar->update();
        return QTest::qWaitFor([&] { return marker.count > 0; });
    };
    // Until the setting up has left nothing to draw.
    QTRY_VERIFY(drawWhatIsDue() && rows.count == 0);

    QEvent change(static_cast<QEvent::Type>(event));
    // The event is sent by hand, so the result does not hang on the window system really moving
    // the focus. QWidget passes it on to its visible children, and so to the viewport.
    QCoreApplication::sendEvent(m_view, &change);
    QVERIFY(drawWhatIsDue());
    // Comparing the two flags checks both directions: rows redrawn where the highlights differ,
    // and not redrawn where they are the same.
    QCOMPARE(rows.count > 0, inactiveHighlightDiffers);
}

QTEST_MAIN(TestUniformListView)
#include "tst_uniform_list_view.moc"
