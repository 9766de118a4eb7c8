#pragma once

#include "link_store/link_column.h"

// A list the link store can fill and read without a window.
class StringListColumn : public LinkColumn
{
public:
    StringListColumn() = default;
    explicit StringListColumn(QStringList entries) : entries(std::move(entries)) {}

    const TextList &texts() const override
    {
        m_texts = TextList(entries);
        return m_texts;
    }
    void appendTexts(TextList more) override { entries += more.toStringList(); }

    QStringList entries;

private:
    mutable TextList m_texts;
};
