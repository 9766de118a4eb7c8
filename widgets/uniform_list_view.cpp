#include "widgets/uniform_list_view.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

// Each change of the rows lays them out at once, after QListView has heard
// of it, as its hooks only ask for a layout later, when a scroll to the new
// row would already have hit the old range. Laying out cancels the layout
// they asked for.
void UniformListView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_rowChanges))
        disconnect(connection);
    m_rowChanges.clear();
    QListView::setModel(model);
    const auto layOut = [this] { doItemsLayout(); };
    if (model)
        m_rowChanges = { connect(model, &QAbstractItemModel::rowsInserted, this, layOut),
            connect(model, &QAbstractItemModel::rowsRemoved, this, layOut),
            connect(model, &QAbstractItemModel::modelReset, this, layOut) };
    doItemsLayout();
}

void UniformListView::dataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // QListView's would lay out every row again, where only the changed ones
    // need drawing again, unless the first, which every row is as high as.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.row() == 0)
        doItemsLayout();
}

void UniformListView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        doItemsLayout();
}

// QListView's would place every row.
void UniformListView::doItemsLayout()
{
    m_rowHeight = rowCount() > 0 ? qMax(1, sizeHintForRow(0)) : 0;
    QAbstractItemView::doItemsLayout();
}

void UniformListView::updateGeometries()
{
    const int shown = wholeRowsShown();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    bar->setRange(0, qMax(0, rowCount() - shown));
    QAbstractItemView::updateGeometries();
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return QRect();
    return QRect(
        0, (index.row() - firstShownRow()) * m_rowHeight, viewport()->width(), m_rowHeight);
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    if (m_rowHeight <= 0 || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return QModelIndex();
    // A model's index past its last row is no index.
    return model()->index(firstShownRow() + point.y() / m_rowHeight, modelColumn(), rootIndex());
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int shown = wholeRowsShown();
    QScrollBar *bar = verticalScrollBar();
    if (hint == EnsureVisible && row >= bar->value() && row < bar->value() + shown)
        return;
    if (hint == PositionAtTop || (hint == EnsureVisible && row < bar->value()))
        bar->setValue(row);
    else if (hint == PositionAtCenter)
        bar->setValue(row - shown / 2);
    else // at the bottom, or into view from below
        bar->setValue(row - shown + 1);
}

int UniformListView::verticalOffset() const
{
    return firstShownRow() * m_rowHeight;
}

void UniformListView::scrollContentsBy(int, int dy)
{
    viewport()->scroll(0, dy * m_rowHeight);
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    if (m_rowHeight <= 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int first = firstShownRow() + qMax(0, area.top()) / m_rowHeight;
    const int last = qMin(rowCount() - 1, firstShownRow() + area.bottom() / m_rowHeight);
    QPainter painter(viewport());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// An item view draws its rows again whenever its window gains or loses the
// focus, for rows drawn in the colours of an active or an inactive window.
// Where the two are the same that is every shown row drawn for nothing, and a
// close request that comes as the window is activated waits behind it.
bool UniformListView::viewportEvent(QEvent *event)
{
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && viewport()->palette().isEqual(QPalette::Active, QPalette::Inactive))
        return QAbstractScrollArea::viewportEvent(event);
    return QListView::viewportEvent(event);
}

// QListView's would name the row by its place in its own layout.
void UniformListView::selectionChanged(
    const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive())
        return;
    const auto announce = [this](const QItemSelection &rows, QAccessible::Event change) {
        if (rows.isEmpty())
            return;
        QAccessibleEvent event(this, change);
        event.setChild(rows.constFirst().top());
        QAccessible::updateAccessibility(&event);
    };
    announce(selected, QAccessible::SelectionAdd);
    announce(deselected, QAccessible::SelectionRemove);
#endif
}

int UniformListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::firstShownRow() const
{
    return verticalScrollBar()->value();
}

int UniformListView::wholeRowsShown() const
{
    return m_rowHeight > 0 ? qMax(1, viewport()->height() / m_rowHeight) : 1;
}
