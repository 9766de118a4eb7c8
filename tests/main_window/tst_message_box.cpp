#include "main_window/form1.h"
#include "link_file_fixture.h"
#include "recording_url_opener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The real message box, as the user sees it.
class TestMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aboutShowsOneOkButtonNoIconAndTheTitle();
};

void TestMessageBox::aboutShowsOneOkButtonNoIconAndTheTitle()
{
    LinkFileFixture file;
    RecordingUrlOpener opener;
    Form1::Services services;
    services.linkFilePath = file.path();
    services.urlOpener = &opener;
    Form1 window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QStringList buttons;
    bool modal = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modal = box->isModal();
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text().remove(u'&'));
        box->button(QMessageBox::Ok)->click();
    });
    window.findChild<QPushButton *>("Help")->click();

    QCOMPARE(title, QStringLiteral("Tovrane by, Orsovin"));
    QCOMPARE(text, QStringLiteral("Organize and save webpages as a notepad list. Add, edit, delete or "
                                  "open the links in default browser."));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QStringList{"OK"});
    QVERIFY(modal);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestMessageBox)
#include "tst_message_box.moc"
