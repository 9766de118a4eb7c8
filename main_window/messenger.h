#pragma once

#include <QString>

class QWidget;

// Every message the window shows goes through here, so that tests can see
// and answer them.
class Messenger {
public:
    static const QString Title;

    virtual ~Messenger() = default;

    // A modal message with a single OK button and no icon.
    virtual void inform(QWidget *parent, const QString &text) = 0;

    enum class SaveFailedChoice { Retry, Cancel, Discard };
    virtual SaveFailedChoice askAfterFailedSave(QWidget *parent, const QString &text) = 0;
};

class MessageBoxMessenger : public Messenger {
public:
    void inform(QWidget *parent, const QString &text) override;
    SaveFailedChoice askAfterFailedSave(QWidget *parent, const QString &text) override;
};
