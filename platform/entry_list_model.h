#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The entries of a simple combo box, in the order they were added.
class EntryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &entries() const { return m_entries; }
    void append(const QString &entry);
    void appendAll(QStringList entries);
    void replace(int row, const QString &entry);
    void remove(int row);

private:
    QStringList m_entries;
};
