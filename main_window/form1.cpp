#include "main_window/form1.h"

#include "main_window/messenger.h"
#include "main_window/url_opener.h"
#include "widgets/simple_combo_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

Form1::Form1(Services services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ownStore(services.linkStore ? nullptr
                                    : new LinkStore(services.linkFilePath, services.encoding))
    , m_store(services.linkStore ? services.linkStore : m_ownStore.get())
    , m_readAhead(std::move(services.readAhead))
    , m_ownMessenger(services.messenger ? nullptr : new MessageBoxMessenger)
    , m_ownUrlOpener(services.urlOpener ? nullptr : new DesktopUrlOpener)
    , m_messenger(services.messenger ? services.messenger : m_ownMessenger.get())
    , m_urlOpener(services.urlOpener ? services.urlOpener : m_ownUrlOpener.get())
    , m_keeping(*m_store, services.journal, services.links, services.unheldLock)
{
    createControls();
    applyTabOrder();
    connectHandlers();
    aboutButton->setFocus(Qt::OtherFocusReason);
    guarded([this] { loadLinks(); });
    centerOnScreen();
}

Form1::~Form1() = default;

void Form1::centerOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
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

void Form1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
    }
}

void Form1::connectHandlers()
{
    const auto on = [this](auto *control, auto signal, void (Form1::*handler)()) {
        connect(control, signal, this, [this, handler] { guarded([=] { (this->*handler)(); }); });
    };
    on(aboutButton, &QPushButton::clicked, &Form1::showAbout);
    on(addButton, &QPushButton::clicked, &Form1::addLink);
    on(editButton, &QPushButton::clicked, &Form1::editLink);
    on(deleteButton, &QPushButton::clicked, &Form1::deleteLink);
    on(openButton, &QPushButton::clicked, &Form1::openLink);
    on(nameList, &SimpleComboBox::picked, &Form1::pickInNameList);
    on(urlList, &SimpleComboBox::picked, &Form1::pickInUrlList);

    m_scrollingToolTips = {nameCaption, nameBox,    urlCaption,   urlBox,
                           nameListHeading, urlListHeading, creditLine, aboutButton,
                           addButton,   editButton, deleteButton, openButton};
    for (QWidget *control : m_scrollingToolTips)
        control->installEventFilter(this);
    // The name list's focus is its edit field's.
    nameList->editField()->installEventFilter(this);
}

namespace {

int keyAscii(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return 13;
    const QString text = event->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

} // namespace

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = keyAscii(static_cast<QKeyEvent *>(event));
        if (watched == nameBox)
            guarded([=] { nameBoxKeyPress(key); });
        else if (watched == urlBox)
            guarded([=] { urlBoxKeyPress(key); });
        break;
    }
    case QEvent::FocusIn:
        if (QWidget *control = tintingControl(watched))
            focusArrived(control);
        break;
    case QEvent::FocusOut:
        if (QWidget *control = tintingControl(watched))
            focusDeparted(control, static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::MouseMove:
        if (auto *control = qobject_cast<QWidget *>(watched); m_scrollingToolTips.contains(control))
            guarded([=] { scrollToolTip(control); });
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::showMessage(const QString &text)
{
    m_messenger->inform(this, text);
}

void Form1::showNotice(const QString &text)
{
    if (!text.isEmpty())
        showMessage(text);
}
