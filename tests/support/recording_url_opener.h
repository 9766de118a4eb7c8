#pragma once

#include "main_window/url_opener.h"

#include <QStringList>

// Records what it is given; takes it for an address and opens it unless
// told otherwise.
class RecordingUrlOpener : public UrlOpener
{
public:
    Outcome open(const QString &text) override
    {
        if (answer.kind == Outcome::Opened)
            opened.append(text);
        return answer;
    }

    QStringList opened;
    Outcome answer;
};
