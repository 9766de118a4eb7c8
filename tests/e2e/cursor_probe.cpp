/*
 * Copies the cursor the X server shows into a Qt image, over a connection of its own; with no
 * display or no cursor image the picture stays null.
 */
#include "cursor_probe.h"

// After every Qt header: Xlib defines macros that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

ShownCursor shownCursor()
{
    ShownCursor shown;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    if (XFixesCursorImage *cursor = XFixesGetCursorImage(display)) {
        shown.picture = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
        // The pixels come as unsigned longs, which may be wider than QRgb, so each is narrowed.
        for (int y = 0; y < cursor->height; ++y) {
            for (int x = 0; x < cursor->width; ++x)
                shown.picture.setPixel(
                    x, y, static_cast<QRgb>(cursor->pixels[y * cursor->width + x]));
        }
        shown.hotSpot = QPoint(cursor->xhot, cursor->yhot);
        XFree(cursor);
    }
    XCloseDisplay(display);
    return shown;
}
