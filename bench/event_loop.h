#pragma once

#include <QCoreApplication>

// Runs what a change left for the event loop: a view lays itself out on a
// zero timer and the repaint that follows is posted in turn, so one pass is
// not enough; the passes after the work is done cost microseconds.
inline void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
}
