#include "main_window/form1.h"

#include "main_window/messenger.h"
#include "main_window/url_opener.h"
#include "widgets/simple_combo_box.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScreen>

namespace {

// Neither keeps anything of its own, so one of each serves every window.
Messenger messageBoxes;
UrlOpener desktop;

// The Enter key, or another that types a carriage return.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->text().startsWith(u'\r');
}

} // namespace

Form1::Form1(Services services, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_ownStore(services.linkStore ? nullptr : new LinkStore(services.linkFilePath))
    , m_messenger(services.messenger ? services.messenger : &messageBoxes)
    , m_urlOpener(services.urlOpener ? services.urlOpener : &desktop)
    , m_keeping(services.linkStore ? *services.linkStore : *m_ownStore, services.journal,
          services.links, services.unheldLock)
{
    createControls();
    // The name list's focus is its edit field's.
    nameList->editField()->installEventFilter(this);
    guarded([&] { m_keeping.load(services.readAhead); });
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Once the event loop runs, which is once the window is on screen, so
    // that the message has a window to belong to.
    QMetaObject::invokeMethod(
        this, [this] { guarded([&] { showMessage(m_keeping.openingNotice()); }); },
        Qt::QueuedConnection);
}

void Form1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        guarded([this] { tintFocusedBox(); });
    else if (event->type() == QEvent::MouseMove && watched != nameList->editField())
        guarded([=] { scrollToolTip(static_cast<QWidget *>(watched)); });
    else if (event->type() == QEvent::KeyPress && (watched == nameBox || watched == urlBox)
        && isEnter(static_cast<QKeyEvent *>(event)))
        guarded([=] { addLink(static_cast<QLineEdit *>(watched)); });
    return QWidget::eventFilter(watched, event);
}

void Form1::showMessage(const QString &text)
{
    if (!text.isEmpty())
        m_messenger->inform(this, text);
}

bool Form1::bringToFront()
{
    if (!isVisible())
        return false;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    return true;
}

bool Form1::saveBeforeClosing()
{
    for (;;) {
        const LinkKeeping::SaveAttempt attempt = m_keeping.save();
        if (attempt.saved) {
            showMessage(attempt.notice);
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
        // Gone from the screen now, not once the save is done. Windows takes
        // it off within hide(); there, the event loop run until no message
        // waits would not come back while messages keep coming.
#ifndef Q_OS_WIN
        QGuiApplication::sync();
#endif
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
    bringToFront();
}
