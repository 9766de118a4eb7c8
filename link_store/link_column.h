#pragma once

#include "text/text_list.h"

// One of the two lists the link file is read into and written from: the
// store only appends to it when loading and only reads it when saving.
class LinkColumn
{
public:
    virtual ~LinkColumn() = default;

    virtual const TextList &texts() const = 0;
    virtual void appendTexts(TextList texts) = 0;
};
