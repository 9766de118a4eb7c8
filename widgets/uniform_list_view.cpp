#include "widgets/uniform_list_view.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

void UniformListView::setModel(QAbstractItemModel *model)
{
    disconnect(m_rowsRemoved);
    QListView::setModel(model);
    // Insertions come through rowsInserted(); removals have no such hook.
    if (model) {
        m_rowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this,
                                [this](const QModelIndex &parent, int first, int) {
                                    if (parent == rootIndex())
                                        rowsChangedFrom(first);
                                });
    }
    rowsChangedFrom(0);
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return QRect();
    const int height = rowHeight();
    return QRect(0, (index.row() - firstShownRow()) * height, viewport()->width(), height);
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    const int shown = wholeRowsShown();
    QScrollBar *bar = verticalScrollBar();
    switch (hint) {
    case EnsureVisible:
        if (row < bar->value())
            bar->setValue(row);
        else if (row >= bar->value() + shown)
            bar->setValue(row - shown + 1);
        break;
    case PositionAtTop:
        bar->setValue(row);
        break;
    case PositionAtBottom:
        bar->setValue(row - shown + 1);
        break;
    case PositionAtCenter:
        bar->setValue(row - shown / 2);
        break;
    }
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    const int height = rowHeight();
    if (height <= 0 || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return QModelIndex();
    return indexOfRow(firstShownRow() + point.y() / height);
}

// What follows passes over QListView to the item view beneath it, which knows
// nothing of QListView's layout: QListView's would place every row, lay them
// out again after a change, or find a row's place in the layout it never
// builds here.

void UniformListView::doItemsLayout()
{
    QAbstractItemView::doItemsLayout();
}

void UniformListView::reset()
{
    QAbstractItemView::reset();
    rowsChangedFrom(0);
}

void UniformListView::setRootIndex(const QModelIndex &index)
{
    QAbstractItemView::setRootIndex(index);
    rowsChangedFrom(0);
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void UniformListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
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
    return QAbstractItemView::viewportEvent(event);
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex())
        rowsChangedFrom(start);
}

void UniformListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    // Every row is as high as the first.
    if (topLeft.row() == 0 && topLeft.parent() == rootIndex())
        rowsChangedFrom(0);
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void UniformListView::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected)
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

QModelIndex UniformListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const QModelIndex current = currentIndex();
    return indexOfRow(rowAfter(cursorAction, current.isValid() ? current.row() : -1));
}

std::optional<int> UniformListView::rowAfterKey(int key, int from) const
{
    switch (key) {
    case Qt::Key_Down:
        return rowAfter(MoveDown, from);
    case Qt::Key_Up:
        return rowAfter(MoveUp, from);
    case Qt::Key_PageDown:
        return rowAfter(MovePageDown, from);
    case Qt::Key_PageUp:
        return rowAfter(MovePageUp, from);
    default:
        return std::nullopt;
    }
}

int UniformListView::rowAfter(CursorAction cursorAction, int from) const
{
    const int count = rowCount();
    if (count == 0)
        return -1;
    const int page = qMax(1, wholeRowsShown() - 1);
    int row = from;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = from - 1; break;
    case MoveDown:
    case MoveNext: row = from + 1; break;
    case MovePageUp: row = from - page; break;
    case MovePageDown: row = from + page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    case MoveLeft:
    case MoveRight: break;
    }
    return qBound(0, row, count - 1);
}

int UniformListView::horizontalOffset() const
{
    return 0;
}

int UniformListView::verticalOffset() const
{
    return firstShownRow() * rowHeight();
}

bool UniformListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int height = rowHeight();
    const int count = rowCount();
    if (!selectionModel() || height <= 0 || count == 0)
        return;
    const QRect area = rect.normalized();
    const int first = qBound(0, firstShownRow() + area.top() / height, count - 1);
    const int last = qBound(0, firstShownRow() + area.bottom() / height, count - 1);
    selectionModel()->select(QItemSelection(indexOfRow(first), indexOfRow(last)), command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int first = firstShownRow();
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int top = qMax(range.top(), first);
        const int bottom = qMin(range.bottom(), last);
        if (top <= bottom)
            region += visualRect(indexOfRow(top)).united(visualRect(indexOfRow(bottom)));
    }
    return region;
}

void UniformListView::updateGeometries()
{
    const int shown = wholeRowsShown();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(shown);
    bar->setRange(0, qMax(0, rowCount() - shown));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void UniformListView::scrollContentsBy(int, int dy)
{
    viewport()->scroll(0, dy * rowHeight());
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    const int height = rowHeight();
    const int count = rowCount();
    if (height <= 0 || count == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QRect area = event->rect();
    const int first = firstShownRow() + qMax(0, area.top()) / height;
    const int last = qMin(count - 1, firstShownRow() + area.bottom() / height);

    QPainter painter(viewport());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = indexOfRow(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void UniformListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rowsChangedFrom(0);
    QAbstractItemView::changeEvent(event);
}

void UniformListView::rowsChangedFrom(int first)
{
    if (first == 0)
        m_rowHeight = 0;
    updateGeometries();
    viewport()->update();
}

int UniformListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::rowHeight() const
{
    if (m_rowHeight <= 0 && rowCount() > 0)
        m_rowHeight = qMax(1, sizeHintForRow(0));
    return m_rowHeight;
}

int UniformListView::firstShownRow() const
{
    return verticalScrollBar()->value();
}

int UniformListView::wholeRowsShown() const
{
    const int height = rowHeight();
    return height > 0 ? qMax(1, viewport()->height() / height) : 1;
}

QModelIndex UniformListView::indexOfRow(int row) const
{
    return model() && row >= 0 && row < rowCount() ? model()->index(row, modelColumn(), rootIndex())
                                                    : QModelIndex();
}
