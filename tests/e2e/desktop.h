#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// The X desktop the tests run on, seen and driven from outside as a person
// would: real key presses and clicks through the XTEST extension (xdotool),
// windows as the window manager lists them (wmctrl), pixels from the screen.
namespace Desktop {

// Every wait in these tests is bounded by this; a loaded machine may need it.
constexpr int WaitLimitMs = 20000;

// Polls until the condition holds; false if it still does not after the limit.
bool waitFor(const std::function<bool()> &condition, int limitMs = WaitLimitMs);

// Runs a tool to its end; returns its standard output, or a null string
// (with a warning) when it fails or does not finish in time.
QString run(const QString &program, const QStringList &arguments);

struct TopLevel {
    quint64 id = 0;
    qint64 pid = 0;
    QString title;
};
// The windows the window manager is managing now.
QList<TopLevel> topLevels();

quint64 activeWindow();
// The window's client area (inside the frame) in screen coordinates.
QRect clientGeometry(quint64 window);
// Whether the window says it is a dialog of the given owner.
bool isTransientFor(quint64 window, quint64 owner);

void moveMouse(QPoint screenPosition);
void click(QPoint screenPosition);
void typeText(const QString &text);
// Key names as xdotool knows them: "Tab", "Return", "ctrl+c".
void pressKeys(const QString &keys);
// Iconifies the window, as its minimise button does.
void minimiseWindow(quint64 window);
// Asks the window manager to close the window, as its close box does: the
// program receives WM_DELETE_WINDOW.
void closeWindow(quint64 window);

QImage grab(const QRect &screenArea);
QString clipboardText();

} // namespace Desktop
