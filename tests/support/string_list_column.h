#pragma once

#include "link_store/link_column.h"

// A list the link store can fill and read without a window.
class StringListColumn : public LinkColumn
{
public:
    StringListColumn() = default;
    explicit StringListColumn(QStringList entries) : entries(std::move(entries)) {}

    qsizetype count() const override { return entries.size(); }
    QString entryAt(qsizetype position) const override { return entries.at(position); }
    void appendEntries(QStringList more) override { entries += more; }

    QStringList entries;
};
