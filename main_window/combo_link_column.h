#pragma once

#include "link_store/link_column.h"
#include "platform/simple_combo_box.h"

// Lets the link store fill and read a list control of the window.
class ComboLinkColumn : public LinkColumn
{
public:
    explicit ComboLinkColumn(SimpleComboBox &combo) : m_combo(combo) {}

    qsizetype count() const override { return m_combo.count(); }
    QString entryAt(qsizetype position) const override
    {
        return m_combo.items().at(position);
    }
    void appendEntries(QStringList entries) override { m_combo.addItems(std::move(entries)); }

private:
    SimpleComboBox &m_combo;
};
