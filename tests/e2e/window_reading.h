#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

class TovraneRun;

// What the window shows, read back from the screen.
namespace WindowReading {

const QColor DarkBlue(0, 0, 192);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);
const QColor LightRed(255, 128, 128);

// The background of an entry box, at its right end where short texts do
// not reach.
QColor boxColour(const TovraneRun &run, QRect boxTwips);
bool waitForBoxColour(const TovraneRun &run, QRect boxTwips, const QColor &colour);

// What an entry box holds, copied out through the clipboard by real keys
// (a click into the box, Ctrl+A, Ctrl+C); waits for the given text and
// returns the last text seen.
QString boxTextOnceItIs(const TovraneRun &run, QRect boxTwips, const QString &expected);

// The vertical middles, on the screen, of the entries a list shows, found as
// the bands of text in the list's open part below its edit field.
QList<int> listEntryRows(const TovraneRun &run, QRect listTwips);
// Whether the list shows the entry whose row middle is given as selected:
// its row is painted from edge to edge in a colour other than white.
bool showsSelectedAt(const TovraneRun &run, QRect listTwips, int rowMiddle);

// The text of the message box on the screen, told from the pixels of its
// text against a rendering of every message the program has; empty when the
// box matches none of them. Messages that name the run's own files are
// given as they should read.
QString shownMessage(const TovraneRun &run, const QStringList &runMessages = {});

} // namespace WindowReading
