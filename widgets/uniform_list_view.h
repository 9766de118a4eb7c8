#pragma once

#include <QListView>

#include <optional>

// A single-column list whose rows all have the height of the first one.
// Where a row lies follows from its position alone, so adding, changing or
// removing an entry costs the same in a list of ten or of a million; a list
// view that lays out every row anew after each insertion or removal does not.
// It scrolls by whole rows, and a row spans the width of the view, its text
// cut short with an ellipsis where it does not fit.
//
// It is a QListView in type only, so that assistive technology reads it as a
// list: every function by which QListView would lay out, measure or draw its
// rows is replaced here, and its own layout is never built.
class UniformListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex &index) override;

    // Where the up, down, page up or page down key takes the current row
    // from the given one (-1 for none), as the view's own keys do, for a
    // combo box's edit field; none for another key, -1 in an empty list.
    std::optional<int> rowAfterKey(int key, int from) const;

protected:
    bool viewportEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowAfter(CursorAction cursorAction, int from) const;
    // Rows from first on were inserted or removed.
    void rowsChangedFrom(int first);
    int rowCount() const;
    int rowHeight() const;
    int firstShownRow() const;
    int wholeRowsShown() const;
    QModelIndex indexOfRow(int row) const;

    // 0 while unknown: measured again once the first row or the font changes.
    mutable int m_rowHeight = 0;
    QMetaObject::Connection m_rowsRemoved;
};
