/*
 * Presents a text list to Qt's views as rows, and wraps each insertion or removal in the model's
 * begin and end calls so that attached views stay in step.
 */
#include "widgets/entry_list_model.h"

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_entries.prefixAt(index.row(), ShownLength);
    if (role == Qt::EditRole)
        return m_entries.at(index.row());
    return {};
}

void EntryListModel::append(const QString &entry)
{
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
}

void EntryListModel::appendAll(TextList entries)
{
    // With nothing to add, the last row announced below would come before the first.
    if (entries.isEmpty())
        return;
    const int first = static_cast<int>(m_entries.size());
    // Both ends are inclusive: three entries added to five become rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    m_entries.append(std::move(entries));
    endInsertRows();
}

void EntryListModel::replace(int row, const QString &entry)
{
    m_entries.replace(row, entry);
    // The row count stays the same, so reporting the changed row is enough.
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void EntryListModel::remove(int row)
{
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}
