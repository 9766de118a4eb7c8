#pragma once

#include "text/text_list.h"

#include <QAbstractListModel>

// The entries of a simple combo box, in the order they were added. They are
// the only copy of the texts: the model hands a view each row's text as it
// asks, and for display no more of it than a row can show.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // No row is wide enough to show more of a text than this.
    static constexpr qsizetype ShownLength = 1024;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const TextList &entries() const { return m_entries; }
    void append(const QString &entry);
    void appendAll(TextList entries);
    void replace(int row, const QString &entry);
    void remove(int row);

private:
    TextList m_entries;
};
