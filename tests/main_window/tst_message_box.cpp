/*
 * Runs the real Messenger with its modal QMessageBox, and checks what the user sees and which
 * answer each button gives. A modal box holds up its caller until it is closed. Each test
 * therefore queues a timer callback first, which runs in the box's own event loop, notes its
 * properties and dismisses it; then the call returns and the comparisons follow.
 */
#include "link_file_fixture.h"
#include "main_window/form1.h"
#include "main_window/messenger.h"
#include "recording_url_opener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The real message box, as the user sees it.
class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aboutShowsOneOkButtonNoIconAndTheTitle();
    void failedSaveQuestionGivesTheAnswer_data();
    void failedSaveQuestionGivesTheAnswer();
};

void TestMessageBox::aboutShowsOneOkButtonNoIconAndTheTitle()
{
    LinkFileFixture file;
    RecordingUrlOpener opener;
    // No messenger is set in the services, so the window has to bring up a real box.
    Form1::Services services;
    services.linkFilePath = file.path();
    services.urlOpener = &opener;
    Form1 window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString title;
    QString text;
    // Starts as something other than the expected NoIcon, so the comparison fails if the callback
    // never reads the icon.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QStringList buttons;
    bool modal = false;
    // Must be queued before the click below, which does not return while the box is open.
    QTimer::singleShot(0, this, [&] {
        // The box may not be up yet when the timer fires, so this keeps the event loop running
        // until it is the active modal widget.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modal = box->isModal();
        // A button's text may mark its shortcut letter, so "&OK" is reduced to "OK" before
        // comparing.
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text().remove(u'&'));
        box->button(QMessageBox::Ok)->click();
    });
    window.findChild<QPushButton *>("Help")->click();

    QCOMPARE(title, QStringLiteral("Tovrane by, Orsovin"));
    QCOMPARE(text,
        QStringLiteral("Organize and save webpages as a notepad list. Add, edit, delete or "
                       "open the links in default browser."));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QStringList { "OK" });
    QVERIFY(modal);
    QVERIFY(!QApplication::activeModalWidget());
}

Q_DECLARE_METATYPE(Messenger::SaveFailedChoice)

void TestMessageBox::failedSaveQuestionGivesTheAnswer_data()
{
    QTest::addColumn<int>("button"); // none: the Escape key
    QTest::addColumn<Messenger::SaveFailedChoice>("choice");

    QTest::newRow("Retry") << int(QMessageBox::Retry) << Messenger::SaveFailedChoice::Retry;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << Messenger::SaveFailedChoice::Cancel;
    QTest::newRow("Discard") << int(QMessageBox::Discard) << Messenger::SaveFailedChoice::Discard;
    // Leaving the box without choosing counts as Cancel, the answer that neither drops the changes
    // nor tries the save again.
    QTest::newRow("Escape") << int(QMessageBox::NoButton) << Messenger::SaveFailedChoice::Cancel;
}

void TestMessageBox::failedSaveQuestionGivesTheAnswer()
{
    QFETCH(int, button);
    QString title;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        // Turns the default button back into its standard value while the box still exists; the
        // comparison is made after it has closed.
        defaultButton = box->standardButton(box->defaultButton());
        if (button == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(button))->click();
    });
    Messenger messenger;
    // Blocks until the callback has pressed the row's button or Escape, then gives the answer to
    // compare.
    QTEST(messenger.askAfterFailedSave(nullptr, QStringLiteral("Not saved.")), "choice");
    QCOMPARE(title, QStringLiteral("Tovrane by, Orsovin"));
    QCOMPARE(defaultButton, QMessageBox::Retry);
}

QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
