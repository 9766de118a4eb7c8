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

// A view hears only of a change that was made to both columns: an addition
// to the names is taken back by a removal, which cannot fail, and a
// replacement is made ready in both before either takes it in, which cannot
// fail either.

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
    changing(Names);
    TextList::Replacement newName = m_names.replacement(row, name);
    changing(Urls);
    TextList::Replacement newUrl = m_urls.replacement(row, url);
    m_names.take(std::move(newName));
    m_urls.take(std::move(newUrl));
    // A cell at a time: each view repaints only its own row.
    for (const Column changed : { Names, Urls }) {
        const QModelIndex cell = index(int(row), changed);
        Q_EMIT dataChanged(cell, cell, { Qt::DisplayRole, Qt::EditRole });
    }
}

void LinkList::remove(qsizetype row)
{
    changing(Names);
    changing(Urls);
    beginRemoveRows({}, int(row), int(row));
    m_names.removeAt(row);
    m_urls.removeAt(row);
    endRemoveRows();
}

void LinkList::reset(TextList names, TextList urls)
{
    if (names.size() != urls.size())
        throw std::invalid_argument("a name and a URL for every link");
    // Into an empty list, as a load fills one, the rows are only inserted:
    // a view has less to do for that than for a reset.
    const bool filling = m_names.isEmpty() && !names.isEmpty();
    if (filling)
        beginInsertRows({}, 0, int(names.size()) - 1);
    else
        beginResetModel();
    m_names = std::move(names);
    m_urls = std::move(urls);
    if (filling)
        endInsertRows();
    else
        endResetModel();
}
