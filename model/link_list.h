#pragma once

#include "model/text_list.h"

#include <QAbstractTableModel>

// The links, a name and a URL per row: the one copy of them while the
// program runs. Column 0 holds the names and column 1 the URLs, and the
// window's two lists are views of the two columns. Every change changes both
// columns or, should it fail part-way, neither: the rows stay pairs.
class LinkList : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Names = 0, Urls = 1 };
    // No row is wide enough to show more of a text than this.
    static constexpr qsizetype ShownLength = 1024;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Each row's text as a view asks for it, and for display no more of it
    // than a row can show.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qsizetype size() const { return m_names.size(); }
    const TextList &names() const { return m_names; }
    const TextList &urls() const { return m_urls; }
    const TextList &column(Column column) const { return column == Names ? m_names : m_urls; }

    void append(const QString &name, const QString &url);
    void replace(qsizetype row, const QString &name, const QString &url);
    void remove(qsizetype row);
    // The whole list at once, as a load or a replay made it; the two must be
    // equally long.
    void reset(TextList names, TextList urls);

protected:
    // Called before each column is changed, and for a removal, which cannot
    // fail once begun, before both: a test can make a change fail at either.
    virtual void changing(Column) { }

private:
    TextList m_names;
    TextList m_urls;
};
