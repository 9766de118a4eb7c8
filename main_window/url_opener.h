#pragma once

#include <QString>
#include <QUrl>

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
    // Only a web or mail address reaches the desktop, read from the text as
    // a user means it ("www.example.com" is http://www.example.com). A local
    // path or another scheme gives an empty URL: handed to the shell, a path
    // to a program or a bare program name would start that program.
    static QUrl addressFor(const QString &text);

    void open(const QString &text) override;
};
