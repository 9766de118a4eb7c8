/*
 * Lays out a fixed-size window from coordinates given in twips, converted to pixels by one helper.
 * The lambdas in main create the lines, labels, edit fields, lists and buttons as children of the
 * window, which owns them, and the small functions above supply fonts and colours. Nothing is
 * connected to the controls, so once the window is shown only Qt's own handling runs until it is
 * closed.
 */
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

// The yardstick for the program's start-up and closing: the program's window
// drawn with stock Qt widgets and nothing behind it. The same captions,
// fonts, colours, places and sizes; it reads no file and handles no event,
// so what the program takes beyond it is the program's own.

namespace {

constexpr int twips(int value)
{
    // Fifteen twips make one pixel at 96 dots per inch; adding half before the division rounds to
    // the nearest pixel for values from zero up. 400 gives 815 / 30 = 27, where plain division by
    // 15 would give 26.
    return (value * 2 + 15) / 30;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

const QColor DarkBlue(0, 0, 192);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

QFont timesBold(qreal points)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    // Set in pixels at a fixed 96 dots per inch, so the text keeps its size whatever the screen
    // reports: 11.25 points give 15 pixels, 14.25 give 19.
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    return font;
}

void paint(QWidget *widget, QPalette::ColorRole background, QColor back,
           QPalette::ColorRole foreground, QColor fore)
{
    // Works on a copy of the widget's palette, so the roles not named here keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(background, back);
    palette.setColor(foreground, fore);
    widget->setPalette(palette);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed before it, taking its child controls
    // along.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovrane by, Orsovin "));
    // 395 by 315 pixels.
    window.setFixedSize(twips(5925), twips(4725));
    window.setAutoFillBackground(true);
    paint(&window, QPalette::Window, DarkBlue, QPalette::WindowText, White);
    // Children inherit this font until they set their own; the list helper below measures its edit
    // field with it.
    window.setFont(timesBold(11.25));

    const auto line = [&](int x1, int y1, int x2, int y2) {
        auto *frame = new QFrame(&window);
        // Two pixels are added on each side of the span: the line at 1320 lies on pixel row 88 and
        // covers rows 86 to 90. At the window's edges the part outside is clipped, so the top line
        // shows only rows 0 to 2.
        const QRect span = QRect(QPoint(twips(x1), twips(y1)), QPoint(twips(x2), twips(y2))).normalized();
        frame->setGeometry(span.adjusted(-2, -2, 2, 2));
        // A child widget does not paint its background by default; without this the line would not
        // show in white.
        frame->setAutoFillBackground(true);
        paint(frame, QPalette::Window, White, QPalette::WindowText, White);
    };
    line(0, 0, 5880, 0);
    line(15, 0, 0, 5400);
    line(5880, 0, 5880, 5160);
    line(0, 1320, 5880, 1320);
    line(4440, 1320, 4440, 3960);
    line(0, 3960, 5880, 3960);
    line(0, 4680, 5880, 4680);

    const auto label = [&](const QString &caption, QRect geometry, qreal points,
                           Qt::Alignment alignment) {
        auto *control = new QLabel(caption, &window);
        control->setGeometry(geometry);
        control->setFont(timesBold(points));
        control->setAlignment(alignment);
    };
    const auto blueOnWhite = [&](QWidget *control, QRect geometry) {
        control->setGeometry(geometry);
        control->setFont(timesBold(12));
        paint(control, QPalette::Base, White, QPalette::Text, DarkBlue);
    };
    label(QStringLiteral("Give a name"), twipsRect(120, 120, 1545, 330), 14.25, Qt::AlignCenter);
    blueOnWhite(new QLineEdit(&window), twipsRect(1800, 120, 3975, 400));
    label(QStringLiteral("Enter URL"), twipsRect(240, 720, 1365, 330), 14.25, Qt::AlignCenter);
    blueOnWhite(new QLineEdit(&window), twipsRect(1800, 720, 3975, 400));
    label(QStringLiteral("Name list"), twipsRect(600, 1440, 1275, 360), 15.75, Qt::AlignCenter);
    label(QStringLiteral("URL list"), twipsRect(2760, 1440, 1125, 360), 15.75, Qt::AlignCenter);

    // An edit field over a list, as the program's lists are.
    const auto list = [&](QRect geometry) {
        auto *edit = new QLineEdit(&window);
        auto *entries = new QListWidget(&window);
        // Taken before blueOnWhite sets the 12-point font, so the height follows the font
        // inherited from the window. The entries get what remains of the 126-pixel height.
        const int editHeight = edit->sizeHint().height();
        blueOnWhite(edit, QRect(geometry.topLeft(), QSize(geometry.width(), editHeight)));
        blueOnWhite(entries, geometry.adjusted(0, editHeight, 0, 0));
        entries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    list(twipsRect(120, 1920, 1995, 1890));
    list(twipsRect(2280, 1920, 1995, 1890));

    const auto button = [&](const QString &caption, int top) {
        auto *control = new QPushButton(caption, &window);
        control->setGeometry(twipsRect(4680, top, 1000, 400));
        control->setFont(timesBold(14.25));
        paint(control, QPalette::Button, Red, QPalette::ButtonText, Qt::black);
        control->setAutoDefault(false);
        return control;
    };
    // The only button kept, for the focus below. The tops are 480 twips apart, which places the
    // buttons every 32 pixels.
    QPushButton *about = button(QStringLiteral("About"), 1440);
    button(QStringLiteral("Add"), 1920);
    button(QStringLiteral("Edit"), 2400);
    button(QStringLiteral("Delete"), 2880);
    button(QStringLiteral("Open"), 3360);
    label(QStringLiteral("Tovrane keeps your web links. Written by Orsovin."),
          twipsRect(240, 4080, 5535, 495), 9.75, Qt::AlignLeft | Qt::AlignTop);

    // Asked for before the window is active, the focus takes effect once it is; otherwise an edit
    // field could get it first.
    about->setFocus(Qt::OtherFocusReason);
    window.show();
    // Returns when the window is closed, as QApplication by default quits with its last window.
    return app.exec();
}
