#pragma once

#include <QListView>

// A single-column list whose rows all have the height of the first one.
// Where a row lies follows from its position alone, so adding, changing or
// removing an entry costs the same in a list of ten or of a million.
// QListView, even with uniform item sizes, places every row again after each
// change, which at a million rows takes longer than a frame.
// It scrolls by whole rows, and a row spans the width of the view.
//
// It is a QListView in type, so that assistive technology reads it as a list,
// but QListView's layout is never built: every function that would place,
// find or draw a row by it is replaced. The rows take no clicks or keys of
// their own; the combo box over them picks.
class UniformListView : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;

protected:
    bool viewportEvent(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
        const QList<int> &roles = QList<int>()) override;
    void selectionChanged(
        const QItemSelection &selected, const QItemSelection &deselected) override;
    int verticalOffset() const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowCount() const;
    int firstShownRow() const;
    int wholeRowsShown() const;

    // Measured at each layout; 0 with no rows.
    int m_rowHeight = 0;
    QList<QMetaObject::Connection> m_rowChanges;
};
