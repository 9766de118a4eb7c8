#pragma once

#include <QString>

// Hands a text to the desktop, which opens it with the user's default
// handler; returns at once and reports nothing.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString &text) = 0;
};

class DesktopUrlOpener : public UrlOpener
{
public:
    void open(const QString &text) override;
};
