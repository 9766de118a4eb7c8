#include "main_window/form1.h"

#include "main_window/messenger.h"
#include "main_window/url_opener.h"
#include "widgets/simple_combo_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Neither keeps anything of its own, so one of each serves every window.
MessageBoxMessenger messageBoxes;
DesktopUrlOpener desktop;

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
    applyTabOrder();
    connectHandlers();
    aboutButton->setFocus(Qt::OtherFocusReason);
    guarded([&] { m_keeping.load(services.readAhead); });
    // Centred on the screen it opens on.
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

Form1::~Form1() = default;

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
    for (SimpleComboBox *list : { nameList, urlList })
        connect(list, &SimpleComboBox::picked, this, [=] { guarded([=] { pickIn(list); }); });

    m_scrollingToolTips = { nameCaption, nameBox, urlCaption, urlBox, nameListHeading,
        urlListHeading, creditLine, aboutButton, addButton, editButton, deleteButton, openButton };
    for (QWidget *control : m_scrollingToolTips) {
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
    // The name list's focus is its edit field's.
    nameList->editField()->installEventFilter(this);
}

namespace {

// The Enter key, or another that types a carriage return.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->text().startsWith(u'\r');
}

} // namespace

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == nameBox && isEnter(static_cast<QKeyEvent *>(event)))
            guarded([this] { addLink(); });
        else if (watched == urlBox && isEnter(static_cast<QKeyEvent *>(event)))
            guarded([this] { addLinkUrlFirst(); });
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        guarded([=] { tintForFocus(watched, static_cast<QFocusEvent *>(event)); });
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
