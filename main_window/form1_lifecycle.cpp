#include "main_window/form1.h"

#include "main_window/messenger.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_announced)
        return;
    m_announced = true;
    // Once the window is on screen, so that the message has a window to
    // belong to.
    if (const QString notice = m_keeping.openingNotice(); !notice.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, notice] { guarded([&] { showMessage(notice); }); }, Qt::QueuedConnection);
    }
}

bool Form1::saveBeforeClosing()
{
    for (;;) {
        const LinkKeeping::SaveAttempt attempt = m_keeping.save();
        if (attempt.saved) {
            showNotice(attempt.notice);
            return true;
        }
        comeBack();
        switch (m_messenger->askAfterFailedSave(this, attempt.notice)) {
        case Messenger::SaveFailedChoice::Retry:
            continue;
        case Messenger::SaveFailedChoice::Cancel:
            return false;
        case Messenger::SaveFailedChoice::Discard:
            m_keeping.discard();
            return true;
        }
    }
}

// The window goes at once and the save runs after it: closing costs the user
// no wait however long the list. A save that fails brings the window back, as
// it was, under its question.
void Form1::closeEvent(QCloseEvent *event)
{
    if (isVisible()) {
        m_hiddenToClose = true;
        hide();
        // Gone from the screen now, not once the save is done.
        QGuiApplication::sync();
    }
    // Should even asking fail, the window stays open rather than close unsaved.
    bool mayClose = false;
    {
        const QScopedValueRollback closing(m_closing, true);
        guarded([&] { mayClose = saveBeforeClosing(); });
    }
    if (mayClose) {
        event->accept();
        return;
    }
    event->ignore();
    comeBack();
}

bool Form1::closeForSessionEnd()
{
    // Qt takes a close asked for during another for done, and with the last
    // window closed, ends the program under the question.
    if (m_closing) {
        bringToFront();
        return false;
    }
    return close();
}

void Form1::comeBack()
{
    if (!m_hiddenToClose)
        return;
    m_hiddenToClose = false;
    show();
    raise();
    activateWindow();
}
