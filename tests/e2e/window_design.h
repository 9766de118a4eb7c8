#pragma once

#include <QLine>
#include <QRect>

// Where the window's parts are drawn, in twips from the client area's
// top-left corner (15 twips to a pixel at scale 1).
namespace WindowDesign {

constexpr int ClientWidth = 5925;
constexpr int ClientHeight = 4725;

const QRect Frequencytext(1800, 120, 3975, 400);
const QRect Durationtext(1800, 720, 3975, 400);
const QRect Frequencylist(120, 1920, 1995, 1890);
const QRect Durationlist(2280, 1920, 1995, 1890);
const QRect Help(4680, 1440, 1000, 400);
const QRect Frequencyadd(4680, 1920, 1000, 400);
const QRect Frequencyedit(4680, 2400, 1000, 400);
const QRect Frequencydelete(4680, 2880, 1000, 400);
const QRect Openlink(4680, 3360, 1000, 400);

// Decorative white lines, 5 pixels wide.
const QLine Line5(0, 0, 5880, 0);
const QLine Line3(15, 0, 0, 5400);
const QLine Line6(5880, 0, 5880, 5160);
const QLine Line1(0, 1320, 5880, 1320);
const QLine Line2(4440, 1320, 4440, 3960);
const QLine Line4(0, 3960, 5880, 3960);
const QLine Line7(0, 4680, 5880, 4680);

} // namespace WindowDesign
