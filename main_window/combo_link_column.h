#pragma once

#include "link_store/link_column.h"
#include "widgets/simple_combo_box.h"

// Lets the link store fill and read a list control of the window.
class ComboLinkColumn : public LinkColumn
{
public:
    explicit ComboLinkColumn(SimpleComboBox &combo) : m_combo(combo) {}

    const TextList &texts() const override { return m_combo.texts(); }
    void appendTexts(TextList texts) override { m_combo.addItems(std::move(texts)); }

private:
    SimpleComboBox &m_combo;
};
