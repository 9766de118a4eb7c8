#pragma once

#include "main_window/url_opener.h"

#include <QStringList>

// Records what it is given; takes it for an address unless told otherwise.
class RecordingUrlOpener : public UrlOpener
{
public:
    bool open(const QString &text) override
    {
        if (!accepts)
            return false;
        opened.append(text);
        return true;
    }

    QStringList opened;
    bool accepts = true;
};
