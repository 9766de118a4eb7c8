#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QCursor>
#include <QFocusEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

const QColor Highlight(255, 128, 128);
const QColor Resting(255, 255, 255);

void tint(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

} // namespace

// A message box takes the focus from the window and gives it back. A control
// that gets the focus while the box is up, or as it goes, only receives it
// when the window is active again, and then as part of that activation: so
// every arrival counts, and departures only to another control of the window.
void Form1::tintForFocus(QObject *watched, const QFocusEvent *event)
{
    // The two boxes and the name list's edit field are the line edits watched.
    QLineEdit *box = watched == nameList->editField() ? urlBox : qobject_cast<QLineEdit *>(watched);
    if (!box)
        return;
    if (event->gotFocus()) {
        if (box == m_tintedBox)
            return;
        if (m_tintedBox)
            tint(m_tintedBox, Resting);
        m_tintedBox = box;
        tint(box, Highlight);
    } else if (box == m_tintedBox && event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason) {
        m_tintedBox = nullptr;
        tint(box, Resting);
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
