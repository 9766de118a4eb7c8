#pragma once

#include <QString>
#include <QStringList>

// One of the two lists the link file is read into and written from: the
// store only appends to it when loading and only reads it when saving.
class LinkColumn
{
public:
    virtual ~LinkColumn() = default;

    virtual qsizetype count() const = 0;
    virtual QString entryAt(qsizetype position) const = 0;
    virtual void appendEntries(QStringList entries) = 0;
};
