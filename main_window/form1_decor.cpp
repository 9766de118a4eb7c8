#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QCursor>
#include <QLineEdit>
#include <QToolTip>

// By the window's own focus, which stays where it was while a message box
// has the application's, and which a handler may move meanwhile: the box
// takes its tint as the focus arrives there once the window is active again.
void Form1::tintFocusedBox()
{
    const QWidget *focus = focusWidget();
    for (QLineEdit *box : { nameBox, urlBox }) {
        const bool focused = focus == box || (box == urlBox && focus == nameList->editField());
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, focused ? QColor(255, 128, 128) : QColor(255, 255, 255));
        box->setPalette(palette);
    }
}

// Each move over the control turns its tooltip one character further, like a
// marquee; the trailing spaces are the gap between the end and the start.
void Form1::scrollToolTip(QWidget *control)
{
    const QString text = control->toolTip();
    if (text.isEmpty())
        return;
    const QString turned = text.mid(1) + text.at(0);
    control->setToolTip(turned);
    if (QToolTip::isVisible() && QToolTip::text() == text && control->underMouse())
        QToolTip::showText(QCursor::pos(), turned, control);
}
