#pragma once

#include <QString>
#include <QUrl>

// Hands a text to the desktop, which opens it with the user's default
// handler; returns at once, with whether the desktop took it. Virtual, so
// that tests can see what the window hands over.
class UrlOpener {
public:
    struct Outcome {
        enum Kind { Opened, NotAnAddress, NotOpened };
        Kind kind = Opened;
        // Why the desktop did not take the address, in the system's words
        // where it gives them.
        QString reason = {};
    };

    virtual ~UrlOpener() = default;

    // Only a valid web or mail address reaches the desktop, as the user
    // typed it but for the white space around it, given http:// when it has
    // no scheme ("www.example.com" is http://www.example.com). Anything else
    // gives an empty URL: a local path, another scheme or a known one without
    // its colon, a host no name server could know, a port out of range.
    // Handed to the shell, a path to a program or a bare program name would
    // start that program.
    static QUrl addressFor(const QString &text);

    virtual Outcome open(const QString &text);
};
