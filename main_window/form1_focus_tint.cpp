#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QLineEdit>

namespace {

const QColor Highlight(255, 128, 128);
const QColor Resting(255, 255, 255);

} // namespace

void Form1::tintForFocus(QWidget *control, bool focused)
{
    QLineEdit *box = control == nameList ? urlBox : static_cast<QLineEdit *>(control);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, focused ? Highlight : Resting);
    box->setPalette(palette);
}

QWidget *Form1::tintingControl(QObject *watched) const
{
    if (watched == nameBox || watched == urlBox)
        return static_cast<QWidget *>(watched);
    if (watched == nameList->editField())
        return nameList;
    return nullptr;
}

// A message box takes the focus from the window and gives it back. A control
// that gets the focus while the box is up, or as it goes, only receives it
// when the window is active again, and then as part of that activation: so
// every arrival counts, and departures only to another control of the window.
void Form1::focusArrived(QWidget *control)
{
    if (control == m_focusHolder)
        return;
    if (QWidget *previous = std::exchange(m_focusHolder, control))
        guarded([=] { tintForFocus(previous, false); });
    guarded([=] { tintForFocus(control, true); });
}

void Form1::focusDeparted(QWidget *control, Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || control != m_focusHolder)
        return;
    m_focusHolder = nullptr;
    guarded([=] { tintForFocus(control, false); });
}
