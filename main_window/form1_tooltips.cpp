#include "main_window/form1.h"

#include <QCursor>
#include <QToolTip>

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
