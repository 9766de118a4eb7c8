#pragma once

#include "event_loop.h"
#include "model/link_list.h"
#include "widgets/simple_combo_box.h"

#include <QFont>
#include <QTest>
#include <QWidget>

// The links' name and URL lists side by side in a shown window, at the window's
// size and font, each pick in one selecting the same position in the other.
class ShownLists
{
public:
    ShownLists()
    {
        QFont font(QStringLiteral("Times New Roman"));
        font.setStyleHint(QFont::Serif);
        font.setBold(true);
        font.setPixelSize(16);
        host.setFont(font);
        host.resize(290, 130);
        names.showColumn(&links, LinkList::Names);
        urls.showColumn(&links, LinkList::Urls);
        names.setGeometry(8, 2, 133, 126);
        urls.setGeometry(152, 2, 133, 126);
        QObject::connect(&names, &SimpleComboBox::picked, &urls,
                         [this] { urls.setSelectedPosition(names.selectedPosition()); });
        QObject::connect(&urls, &SimpleComboBox::picked, &names,
                         [this] { names.setSelectedPosition(urls.selectedPosition()); });
        host.show();
        exposed = QTest::qWaitForWindowExposed(&host);
        settle();
    }

    LinkList links;
    QWidget host;
    SimpleComboBox names{&host};
    SimpleComboBox urls{&host};
    bool exposed = false;
};
