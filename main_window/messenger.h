#pragma once

#include <QString>

class QWidget;

// Every message the window shows goes through here, as a modal message box
// with no icon; virtual, so that tests can see and answer them.
class Messenger {
public:
    virtual ~Messenger() = default;

    // With a single OK button.
    virtual void inform(QWidget *parent, const QString &text);

    enum class SaveFailedChoice { Retry, Cancel, Discard };
    virtual SaveFailedChoice askAfterFailedSave(QWidget *parent, const QString &text);
};
