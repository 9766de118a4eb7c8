#include "model/link_list.h"

#include <stdexcept>

int LinkList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(size());
}

int LinkList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LinkList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size() || index.column() > Urls)
        return {};
    const TextList &texts = column(Column(index.column()));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return texts.prefixAt(index.row(), ShownLength);
    if (role == Qt::EditRole)
        return texts.at(index.row());
    return {};
}

// The names change first; should the URLs then fail, the names are put back
// as they were, and only then does a view hear of the change.

void LinkList::append(const QString &name, const QString &url)
{
    const qsizetype row = size();
    changing(Names);
    m_names.append(name);
    try {
        changing(Urls);
        m_urls.append(url);
    } catch (...) {
        m_names.removeAt(row);
        throw;
    }
    beginInsertRows({}, int(row), int(row));
    endInsertRows();
}

void LinkList::replace(qsizetype row, const QString &name, const QString &url)
{
    const QByteArray oldName = m_names.utf8At(row).toByteArray();
    changing(Names);
    m_names.replace(row, name);
    try {
        changing(Urls);
        m_urls.replace(row, url);
    } catch (...) {
        m_names.replaceUtf8(row, oldName);
        throw;
    }
    // A cell at a time: each view repaints only its own row.
    for (const Column changed : {Names, Urls}) {
        const QModelIndex cell = index(int(row), changed);
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    }
}

void LinkList::remove(qsizetype row)
{
    const QByteArray oldName = m_names.utf8At(row).toByteArray();
    beginRemoveRows({}, int(row), int(row));
    try {
        changing(Names);
        m_names.removeAt(row);
        try {
            changing(Urls);
            m_urls.removeAt(row);
        } catch (...) {
            m_names.insertUtf8(row, oldName);
            throw;
        }
    } catch (...) {
        // A removal announced cannot be taken back: the row, as it was, is
        // announced again.
        endRemoveRows();
        beginInsertRows({}, int(row), int(row));
        endInsertRows();
        throw;
    }
    endRemoveRows();
}

void LinkList::reset(TextList names, TextList urls)
{
    if (names.size() != urls.size())
        throw std::invalid_argument("a name and a URL for every link");
    // Into an empty list, as a load fills one, the rows are only inserted:
    // a view has less to do for that than for a reset.
    if (m_names.isEmpty() && !names.isEmpty()) {
        beginInsertRows({}, 0, int(names.size()) - 1);
        m_names = std::move(names);
        m_urls = std::move(urls);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_names = std::move(names);
    m_urls = std::move(urls);
    endResetModel();
}
