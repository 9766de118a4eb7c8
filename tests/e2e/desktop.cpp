/*
 * Drives and reads an X desktop through command line tools, and takes its pixels and clipboard
 * through Qt. Most functions build arguments for run(), which waits for the tool to end and gives
 * its output; the readers then parse that text. A failed tool yields a null string, which they
 * turn into an empty list, 0, false or fields of -1. The input functions return once the tool has
 * ended, not once a program has reacted, which is what waitFor() is for.
 */
#include "desktop.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace Desktop {

namespace {

constexpr int PollIntervalMs = 50;

QString hex(quint64 window)
{
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

// The whole number after the label and a colon, or -1 if there is none: "Width: 640" gives 640 for
// the label Width.
int field(const QString &text, const QString &label)
{
    const QRegularExpression pattern(
        QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (condition())
            return true;
        // Looked at after the condition, so that the condition is tried at least once, even with a
        // limit of 0.
        if (elapsed.elapsed() > limitMs)
            return false;
        // Runs this process's event loop meanwhile, which a plain sleep would not.
        QTest::qWait(PollIntervalMs);
    }
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False as well for a program that could not be started.
    if (!process.waitForFinished(WaitLimitMs)) {
        process.kill();
        process.waitForFinished();
        qWarning("%s %s did not finish", qPrintable(program), qPrintable(arguments.join(u' ')));
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
            process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<TopLevel> topLevels()
{
    // wmctrl -lp: "0x00400006  0 12859  host Title with spaces ", one a line.
    static const QRegularExpression line(
        QStringLiteral("^(0x[0-9a-fA-F]+)\\s+-?\\d+\\s+(\\d+)\\s+\\S+ (.*)$"));
    QList<TopLevel> windows;
    const QStringList lines = run(QStringLiteral("wmctrl"), { QStringLiteral("-lp") }).split(u'\n');
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        // The example line gives id 0x400006, pid 12859 and a title that keeps its trailing space.
        windows.append({ match.captured(1).toULongLong(nullptr, 16), match.captured(2).toLongLong(),
            match.captured(3) });
    }
    return windows;
}

quint64 activeWindow()
{
    return run(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") })
        .trimmed()
        .toULongLong();
}

QRect clientGeometry(quint64 window)
{
    const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), hex(window) });
    return QRect(field(info, QStringLiteral("Absolute upper-left X")),
        field(info, QStringLiteral("Absolute upper-left Y")), field(info, QStringLiteral("Width")),
        field(info, QStringLiteral("Height")));
}

bool isTransientFor(quint64 window, quint64 owner)
{
    const QString property = run(QStringLiteral("xprop"),
        { QStringLiteral("-id"), hex(window), QStringLiteral("WM_TRANSIENT_FOR") });
    // The 0x in front keeps a longer id from matching: 0x1400006 does not end with 0x400006.
    return property.trimmed().endsWith(hex(owner));
}

void moveMouse(QPoint screenPosition)
{
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(screenPosition.x()),
            QString::number(screenPosition.y()) });
}

void click(QPoint screenPosition)
{
    // One call moves and clicks, so the pointer is in place when button 1 goes down.
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(screenPosition.x()),
            QString::number(screenPosition.y()), QStringLiteral("click"), QStringLiteral("1") });
}

void typeText(const QString &text)
{
    // After the two dashes, text that starts with a dash is typed and not read as an option.
    run(QStringLiteral("xdotool"),
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("--"), text });
}

void pressKeys(const QString &keys)
{
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--"), keys });
}

void minimiseWindow(quint64 window)
{
    run(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), QString::number(window) });
}

void closeWindow(quint64 window)
{
    run(QStringLiteral("wmctrl"), { QStringLiteral("-i"), QStringLiteral("-c"), hex(window) });
}

QImage grab(const QRect &screenArea)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 is the whole screen, so whatever covers the area is in the picture too.
    return screen
        ->grabWindow(0, screenArea.x(), screenArea.y(), screenArea.width(), screenArea.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace Desktop
