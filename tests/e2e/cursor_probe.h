#pragma once

#include <QImage>
#include <QPoint>

// The mouse cursor the X server shows now, as the program gave it: its
// picture, in the server's pixels, and its hot spot.
struct ShownCursor {
    QImage picture;
    QPoint hotSpot;
};

ShownCursor shownCursor();
