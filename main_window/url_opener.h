#pragma once

#include <QString>
#include <QUrl>

// Hands a text to the desktop, which opens it with the user's default
// handler; returns at once, with whether the text was handed over at all.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString &text) = 0;
};

class DesktopUrlOpener : public UrlOpener
{
public:
    // Only a valid web or mail address reaches the desktop, as the user
    // typed it, given http:// when it has no scheme ("www.example.com" is
    // http://www.example.com). Anything else gives an empty URL: a local
    // path, another scheme, a host no name server could know, a port out of
    // range. Handed to the shell, a path to a program or a bare program name
    // would start that program.
    static QUrl addressFor(const QString &text);

    bool open(const QString &text) override;
};
