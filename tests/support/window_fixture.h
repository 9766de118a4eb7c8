#pragma once

#include "main_window/form1.h"
#include "link_file_fixture.h"
#include "recording_messenger.h"
#include "recording_url_opener.h"
#include "widgets/simple_combo_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <memory>

// A shown, active window on a link file of its own, whose messages and
// opened links are recorded.
class WindowFixture
{
public:
    // On a link file of its own holding these bytes (none when null), and
    // on the test's own links when given.
    explicit WindowFixture(const QByteArray &linkFile = QByteArray(), LinkList *links = nullptr)
    {
        if (!linkFile.isNull())
            file.write(linkFile);
        open(file.path(), nullptr, links);
    }

    // On a link file elsewhere, answering failed saves as queued.
    explicit WindowFixture(const QString &linkFilePath,
                           QList<Messenger::SaveFailedChoice> saveAnswers = {})
    {
        messenger.saveAnswers = std::move(saveAnswers);
        open(linkFilePath);
    }

    // On a store of the test's own, answering failed saves as queued.
    explicit WindowFixture(LinkStore *store, QList<Messenger::SaveFailedChoice> saveAnswers = {})
    {
        messenger.saveAnswers = std::move(saveAnswers);
        open(store->filePath(), store);
    }

    template <typename T>
    T *control(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        [&] { QVERIFY2(found, name); }();
        return found;
    }

    QLineEdit *nameBox() const { return control<QLineEdit>("Frequencytext"); }
    QLineEdit *urlBox() const { return control<QLineEdit>("Durationtext"); }
    SimpleComboBox *nameList() const { return control<SimpleComboBox>("Frequencylist"); }
    SimpleComboBox *urlList() const { return control<SimpleComboBox>("Durationlist"); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }

    // The focused control by name; a list's edit field stands for its list.
    static QString focusName()
    {
        for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (!widget->objectName().isEmpty())
                return widget->objectName();
        }
        return QString();
    }

    LinkFileFixture file;
    RecordingMessenger messenger;
    RecordingUrlOpener opener;
    std::unique_ptr<Form1> window;

private:
    void open(const QString &linkFilePath, LinkStore *store = nullptr, LinkList *links = nullptr)
    {
        Form1::Services services;
        services.linkFilePath = linkFilePath;
        services.linkStore = store;
        services.links = links;
        services.messenger = &messenger;
        services.urlOpener = &opener;
        window = std::make_unique<Form1>(services);
        window->show();
        window->activateWindow();
        [this] { QVERIFY(QTest::qWaitForWindowActive(window.get())); }();
    }
};

// A click on the entry at that position, as a user picks it.
inline void clickEntry(SimpleComboBox *list, int position)
{
    QListView *view = list->listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(position, view->modelColumn())).center());
}
