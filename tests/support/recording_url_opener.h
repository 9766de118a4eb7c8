#pragma once

#include "main_window/url_opener.h"

#include <QStringList>

class RecordingUrlOpener : public UrlOpener
{
public:
    void open(const QString &text) override { opened.append(text); }
    QStringList opened;
};
