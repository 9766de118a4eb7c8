#pragma once

#include "main_window/messenger.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

// Records every message and which control held the focus when it came up;
// answers a failed save with the choices queued in saveAnswers.
class RecordingMessenger : public Messenger
{
public:
    struct Shown
    {
        QString text;
        QString focusAtMessage;
    };

    void inform(QWidget *, const QString &text) override { record(text); }

    SaveFailedChoice askAfterFailedSave(QWidget *, const QString &text) override
    {
        record(text);
        return saveAnswers.isEmpty() ? SaveFailedChoice::Discard : saveAnswers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Shown &message : shown)
            result.append(message.text);
        return result;
    }

    QList<Shown> shown;
    QList<SaveFailedChoice> saveAnswers;
    std::function<void()> onMessage;

private:
    void record(const QString &text)
    {
        shown.append({text, focusedControlName()});
        if (onMessage)
            onMessage();
    }

    static QString focusedControlName()
    {
        // The lists' edit fields stand for the lists themselves.
        for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (!widget->objectName().isEmpty())
                return widget->objectName();
        }
        return QString();
    }
};
