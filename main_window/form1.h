#pragma once

#include "link_keeping/link_keeping.h"
#include "link_store/link_store.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Messenger;
class QLineEdit;
class SimpleComboBox;
class UrlOpener;

// The program's one window: two entry boxes, the name and URL lists, and
// the buttons that change and open them.
class Form1 : public QWidget {
    Q_OBJECT

public:
    struct Services {
        QString linkFilePath; // the link file, always named by the caller
        Messenger *messenger = nullptr; // a QMessageBox when null
        UrlOpener *urlOpener = nullptr; // the desktop's default handler when null
        // The store of the file at linkFilePath when null.
        LinkStore *linkStore = nullptr;
        // The file at linkFilePath as read ahead, asked for once as the
        // window loads; when it yields nothing, the store reads the file.
        std::function<std::optional<LinkStore::Loaded>()> readAhead;
        // Each change is kept beside the file as it is made, so that a run
        // that ends without closing leaves its changes to the next start.
        bool journal = true;
        // Without a journal, the lock that could not be held, to tell the
        // user so.
        QString unheldLock;
        // A list of the window's own when null.
        LinkList *links = nullptr;
    };

    explicit Form1(Services services, QWidget *parent = nullptr);

    // Restores and activates the window, and so its message box when one is
    // up; false once the window has closed.
    bool bringToFront();
    // Closes the window as its close box does, at the end of a session. While
    // a close waits for the answer to a failed save's question, the question
    // stays, the user's to answer, and comes forward; false then.
    bool closeForSessionEnd();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Made and placed as drawn, each list and button wired to its command.
    void createControls();

    // Runs one event handler; a failure inside it ends the handler there,
    // silently.
    void guarded(const std::function<void()> &handler);
    // Nothing when the text is empty.
    void showMessage(const QString &text);

    bool saveBeforeClosing();
    // The window hidden by a close comes back, for a question or because it
    // stays open.
    void comeBack();

    // The Add button and the Enter key in the name box check the name
    // first; the Enter key in the URL box the URL, where the user just typed it.
    void addLink(QLineEdit *checkedFirst);
    void editLink();
    void deleteLink();
    void pickIn(SimpleComboBox *list);
    void openLink();

    enum class FocusMoves { AfterMessage, BeforeMessage };
    // The message about a box, which gets the focus before or after it.
    void tellAbout(QLineEdit *box, const QString &message, FocusMoves focus);
    // An empty box gets its message and the focus.
    bool isFilled(QLineEdit *box, const QString &message, FocusMoves focus);
    int pickedPosition(const QString &message);
    std::optional<std::pair<QString, QString>> typedLink(FocusMoves focus);
    // Makes a change through the list-keeping and empties the boxes for the
    // next; a change that fails is told, and leaves the links and the boxes
    // as they were, for the user to try again.
    void changeLinks(const std::function<QString()> &change);

    // A box turns light red while it holds the focus; the name list tints
    // the URL box, not itself.
    void tintFocusedBox();
    void scrollToolTip(QWidget *control);

    std::unique_ptr<LinkStore> m_ownStore;
    Messenger *m_messenger;
    UrlOpener *m_urlOpener;
    LinkKeeping m_keeping;
    bool m_hiddenToClose = false;
    bool m_closing = false;

    QLineEdit *nameBox = nullptr;
    QLineEdit *urlBox = nullptr;
    SimpleComboBox *nameList = nullptr;
    SimpleComboBox *urlList = nullptr;
};
