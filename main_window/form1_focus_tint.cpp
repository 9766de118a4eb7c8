#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QLineEdit>

namespace {

const QColor Highlight(255, 128, 128);
const QColor Resting(255, 255, 255);

void tint(QLineEdit *box, const QColor &color)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, color);
    box->setPalette(palette);
}

} // namespace

void Form1::Frequencytext_GotFocus()
{
    tint(Frequencytext, Highlight);
}

void Form1::Frequencytext_LostFocus()
{
    tint(Frequencytext, Resting);
}

void Form1::Durationtext_GotFocus()
{
    tint(Durationtext, Highlight);
}

void Form1::Durationtext_LostFocus()
{
    tint(Durationtext, Resting);
}

// The name list tints the URL box, not itself.
void Form1::Frequencylist_GotFocus()
{
    tint(Durationtext, Highlight);
}

void Form1::Frequencylist_LostFocus()
{
    tint(Durationtext, Resting);
}

QWidget *Form1::tintingControl(QObject *watched) const
{
    if (watched == Frequencytext || watched == Durationtext)
        return static_cast<QWidget *>(watched);
    if (watched == Frequencylist->editField())
        return Frequencylist;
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
        runFocusHandler(previous, false);
    runFocusHandler(control, true);
}

void Form1::focusDeparted(QWidget *control, Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || control != m_focusHolder)
        return;
    m_focusHolder = nullptr;
    runFocusHandler(control, false);
}

void Form1::runFocusHandler(QWidget *control, bool gained)
{
    guarded([=] {
        if (control == Frequencytext)
            gained ? Frequencytext_GotFocus() : Frequencytext_LostFocus();
        else if (control == Durationtext)
            gained ? Durationtext_GotFocus() : Durationtext_LostFocus();
        else
            gained ? Frequencylist_GotFocus() : Frequencylist_LostFocus();
    });
}
