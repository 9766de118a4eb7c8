#pragma once

#include <QFocusEvent>

// A focus change between controls of one window, as opposed to the window
// itself losing or regaining activation (a message box, another program).
inline bool movesFocusWithinWindow(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}
