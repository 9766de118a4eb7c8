/*
 * Runs the program at scale 1 or 2 and judges its window by what reaches the screen: colours at
 * chosen points, the white lines, the focus tint, the hand cursor, the offered icon and the fixed
 * size. Positions come from WindowDesign in twips; run.onScreen turns them into screen pixels, and
 * taking away the client area's corner turns those into pixels of a grabbed image. The helpers
 * before the class reduce pictures to plain values, and the test slots compare these. Each slot
 * starts its own run before it reads anything, and waits wherever the screen follows an input only
 * after a delay.
 */
#include "cursor_probe.h"
#include "desktop.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QTest>

using namespace WindowDesign;
using namespace WindowReading;

namespace {

struct Spot {
    const char *what;
    QPoint twips;
    QColor colour;
};

// Bare background between the controls, and the insides of the controls
// where no text is drawn (and, on the buttons, inside the focus frame).
QList<Spot> designedColours()
{
    // The fixed points sit in narrow gaps and must move with the design. 5812, for one, lies
    // between the URL box, whose last twip is 1800 + 3975 - 1 = 5774, and Line6, whose white
    // begins about 37 twips before 5880.
    QList<Spot> spots = {
        { "background between name caption and name box", { 1730, 300 }, DarkBlue },
        { "background right of the URL box", { 5812, 900 }, DarkBlue },
        { "background left of the name list heading", { 90, 1600 }, DarkBlue },
        { "background between the lists", { 2200, 3000 }, DarkBlue },
        { "background between About and Add", { 5180, 1880 }, DarkBlue },
        { "background below the credit line", { 5000, 4500 }, DarkBlue },
        { "name box", { Frequencytext.right() - 90, Frequencytext.center().y() }, White },
        { "URL box", { Durationtext.right() - 90, Durationtext.center().y() }, White },
    };
    for (const QRect &list : { Frequencylist, Durationlist }) {
        spots.append({ "edit field of a list", { list.center().x(), list.top() + 150 }, White });
        spots.append({ "open part of a list", { list.center().x(), list.bottom() - 150 }, White });
    }
    // 75 twips are 5 pixels at scale 1. Two opposite corners are looked at so that a face drawn
    // too small or shifted is noticed.
    for (const QRect &button : { Help, Frequencyadd, Frequencyedit, Frequencydelete, Openlink }) {
        spots.append({ "button face, top left", button.topLeft() + QPoint(75, 75), Red });
        spots.append({ "button face, bottom right", button.bottomRight() - QPoint(75, 75), Red });
    }
    return spots;
}

// A designed line and the place where its thickness is measured. That place has to be clear of
// controls and of the other lines, or the white run would come out too long or end on a colour
// that is not the background.
struct LineCrossing {
    const char *name;
    QLine line;
    // Where to cross the line, in twips along it from its first point.
    int along;
    // Whether the window's edge cuts the line down its middle.
    bool halfOutside;
};

const LineCrossing Lines[] = {
    { "Line5", Line5, 3000, true },
    { "Line3", Line3, 1500, true },
    { "Line6", Line6, 1500, false },
    { "Line1", Line1, 2250, false },
    { "Line2", Line2, 1200, false },
    { "Line4", Line4, 2250, false },
    { "Line7", Line7, 3000, false },
};

struct WhiteRun {
    int length = 0;
    bool sharpEdges = true;
};

// Walks across a line through a point on it: the run of pure white there,
// and whether pure background follows at once on both sides, with nothing
// blended in between.
WhiteRun crossLine(const QImage &client, QPoint onLine, QPoint across)
{
    WhiteRun run;
    // A start outside the image or on another colour leaves the length at 0 and the edges not
    // sharp, so the caller's first check on the line fails.
    if (!client.valid(onLine) || QColor(client.pixel(onLine)) != White) {
        run.sharpEdges = false;
        return run;
    }
    // The starting pixel is counted once here and the loop adds the white ones on either side: 2
    // one way and 2 the other make 5.
    run.length = 1;
    for (const QPoint step : { across, -across }) {
        QPoint p = onLine + step;
        while (client.valid(p) && QColor(client.pixel(p)) == White) {
            ++run.length;
            p += step;
        }
        // Running off the image is not held against the line, since a line cut by the window's
        // edge has no background on that side.
        if (client.valid(p) && QColor(client.pixel(p)) != DarkBlue)
            run.sharpEdges = false;
    }
    return run;
}

QString describe(QColor colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// The topmost row that has opaque pixels, and where they lie in it.
struct Fingertip {
    int row = -1;
    int first = -1;
    int last = -1;
};

Fingertip fingertip(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        Fingertip tip { y, -1, -1 };
        for (int x = 0; x < picture.width(); ++x) {
            // Half opaque or more counts, so that faint smoothed pixels above the finger do not
            // pass for its tip.
            if (qAlpha(picture.pixel(x, y)) >= 128) {
                tip.first = tip.first < 0 ? x : tip.first;
                tip.last = x;
            }
        }
        if (tip.first >= 0)
            return tip;
    }
    return {};
}

// Equal but for rounding, compared premultiplied as the X server holds them.
bool samePicture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    // Premultiplying turns a fully transparent pixel into 0 in every channel, so colour hidden
    // under zero alpha cannot make two pictures differ.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            if (qAbs(qAlpha(p) - qAlpha(q)) > 2 || qAbs(qRed(p) - qRed(q)) > 2
                || qAbs(qGreen(p) - qGreen(q)) > 2 || qAbs(qBlue(p) - qBlue(q)) > 2)
                return false;
        }
    }
    return true;
}

QString resource(const QString &name)
{
    return QStringLiteral(TOVRANE_RESOURCES "/") + name;
}

// _NET_WM_ICON as the window offers it to the desktop: each picture is its
// width, its height, then one ARGB value a pixel.
QList<QImage> offeredIcons(quint64 window)
{
    const QString property = Desktop::run(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QStringLiteral("0x%1").arg(window, 0, 16),
            QStringLiteral("-notype"), QStringLiteral("-f"), QStringLiteral("_NET_WM_ICON"),
            QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON") });
    // Output without an equals sign gives an empty string here, and so no icons at all.
    const QStringList values = property.section(u'=', 1).split(u',', Qt::SkipEmptyParts);
    QList<QImage> icons;
    qsizetype at = 0;
    // Each round begins with at on a width. A picture of 32 by 32 takes 2 + 1024 values, so the
    // next width is 1026 places further on.
    while (at + 2 <= values.size()) {
        const int width = values.at(at).trimmed().toInt();
        const int height = values.at(at + 1).trimmed().toInt();
        at += 2;
        // toInt gives 0 for text that is not a number, so unreadable output ends the loop here, as
        // does a picture with too few values left.
        if (width <= 0 || height <= 0 || at + width * height > values.size())
            break;
        QImage icon(width, height, QImage::Format_ARGB32);
        // Values run row by row: in a picture 32 wide, value 70 belongs at column 6 of row 2. They
        // are read unsigned because an opaque black pixel, 0xFF000000, is 4278190080 and does not
        // fit an int.
        for (int i = 0; i < width * height; ++i)
            icon.setPixel(i % width, i / width, values.at(at + i).trimmed().toUInt());
        at += width * height;
        icons.append(icon);
    }
    return icons;
}

} // namespace

// Qt Test calls the private slots itself, and a slot with a _data partner runs once for each row
// of that table. A failed QVERIFY or QCOMPARE returns from the slot at once, so later steps can
// rely on the earlier ones having held.
class TestWindowPixels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnAsDesigned_data();
    void drawnAsDesigned();
    void focusedBoxTurnsLightRed_data();
    void focusedBoxTurnsLightRed();
    void handCursorPointsWithItsFingertip_data();
    void handCursorPointsWithItsFingertip();
    void iconDrawnForTheScale_data();
    void iconDrawnForTheScale();
    void cannotBeResizedOrMaximised();
};

void TestWindowPixels::drawnAsDesigned_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("scale 2") << 2.0;
}

void TestWindowPixels::drawnAsDesigned()
{
    QFETCH(qreal, scale);
    TovraneRun run;
    QVERIFY(run.start(scale));
    // 5925 by 4725 twips make 395 by 315 pixels at scale 1 and 790 by 630 at scale 2. The size is
    // settled first because the points below mean nothing in a window of another size.
    QCOMPARE(run.client().size(),
        QSize(qRound(ClientWidth * scale / 15), qRound(ClientHeight * scale / 15)));

    const QImage client = run.grabClient();
    for (const Spot &spot : designedColours()) {
        const QColor shown(client.pixel(run.onScreen(spot.twips) - run.client().topLeft()));
        QVERIFY2(shown == spot.colour,
            qPrintable(QStringLiteral("%1 at %2, %3 is %4")
                           .arg(QLatin1String(spot.what))
                           .arg(spot.twips.x())
                           .arg(spot.twips.y())
                           .arg(describe(shown))));
    }

    const int width = qRound(5 * scale);
    for (const LineCrossing &crossing : Lines) {
        // Divided by the line's length, the direction is a step of one twip, which makes along a
        // distance. Line3 leans from x 15 to x 0, so after 1500 twips it is met at about (11,
        // 1500).
        const QPointF direction
            = QPointF(crossing.line.p2() - crossing.line.p1()) / QLineF(crossing.line).length();
        const QPoint onLine
            = run.onScreen((crossing.line.p1() + direction * crossing.along).toPoint())
            - run.client().topLeft();
        // The walk goes up and down across a level line and sideways across an upright one. Line3
        // counts as upright, since it leans only 15 twips in 5400.
        const QPoint across
            = qAbs(direction.x()) > qAbs(direction.y()) ? QPoint(0, 1) : QPoint(1, 0);
        const WhiteRun white = crossLine(client, onLine, across);
        const QString seen = QStringLiteral("%1: %2 white pixels across at %3, %4%5")
                                 .arg(QLatin1String(crossing.name))
                                 .arg(white.length)
                                 .arg(onLine.x())
                                 .arg(onLine.y())
                                 .arg(white.sharpEdges ? QString() : QStringLiteral(", blurred"));
        QVERIFY2(white.sharpEdges, qPrintable(seen));
        // Half of an odd width can round either way: 2 or 3 pixels pass at scale 1, 5 or 6 at
        // scale 2.
        if (crossing.halfOutside)
            QVERIFY2(white.length >= width / 2 && white.length <= width / 2 + 1, qPrintable(seen));
        else
            QVERIFY2(white.length == width, qPrintable(seen));
    }
}

void TestWindowPixels::focusedBoxTurnsLightRed_data()
{
    // Rows go into the table of the test being prepared, so a plain call gives this test the same
    // two scales.
    drawnAsDesigned_data();
}

void TestWindowPixels::focusedBoxTurnsLightRed()
{
    QFETCH(qreal, scale);
    TovraneRun run;
    QVERIFY(run.start(scale));
    QCOMPARE(boxColour(run, Frequencytext), White);
    QCOMPARE(boxColour(run, Durationtext), White);

    Desktop::click(run.onScreen(Frequencytext.center()));
    // The repaint follows the click after a delay, so the box that changes is waited for before
    // the other one is read.
    QVERIFY(waitForBoxColour(run, Frequencytext, LightRed));
    QCOMPARE(boxColour(run, Durationtext), White);

    Desktop::pressKeys(QStringLiteral("Tab"));
    QVERIFY(waitForBoxColour(run, Durationtext, LightRed));
    QCOMPARE(boxColour(run, Frequencytext), White);

    // The name list tints the URL box and stays white itself.
    Desktop::pressKeys(QStringLiteral("Tab"));
    // The box has to be seen white before the list is clicked, or the next wait could be met by
    // the tint left over from the step before.
    QVERIFY(waitForBoxColour(run, Durationtext, White));
    Desktop::click(run.onScreen(QPoint(Frequencylist.center().x(), Frequencylist.top() + 150)));
    QVERIFY(waitForBoxColour(run, Durationtext, LightRed));
    QCOMPARE(boxColour(run, Frequencytext), White);
    QCOMPARE(QColor(Desktop::grab(
                 QRect(run.onScreen(QPoint(Frequencylist.right() - 150, Frequencylist.top() + 150)),
                     QSize(1, 1)))
                        .pixel(0, 0)),
        White);
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
}

void TestWindowPixels::handCursorPointsWithItsFingertip_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("picture");
    QTest::newRow("scale 1") << 1.0 << "hand.png";
    QTest::newRow("scale 2") << 2.0 << "hand@2x.png";
}

void TestWindowPixels::iconDrawnForTheScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("picture");
    QTest::newRow("scale 1") << 1.0 << "tovrane.png";
    QTest::newRow("scale 2") << 2.0 << "tovrane@2x.png";
}

void TestWindowPixels::handCursorPointsWithItsFingertip()
{
    QFETCH(qreal, scale);
    QFETCH(QString, picture);
    const QImage hand
        = QImage(resource(picture)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!hand.isNull());

    TovraneRun run;
    QVERIFY(run.start(scale));
    for (const QRect &control : { Frequencylist, Help }) {
        Desktop::moveMouse(run.onScreen(QPoint(control.center().x(), control.bottom() - 150)));
        ShownCursor cursor;
        // cursor keeps the last reading, so the hot spot checked below belongs to the picture that
        // matched.
        QVERIFY(Desktop::waitFor([&] {
            cursor = shownCursor();
            return samePicture(cursor.picture, hand);
        }));
        const Fingertip tip = fingertip(hand);
        const QString seen = QStringLiteral("hot spot %1, %2; fingertip row %3, columns %4 to %5")
                                 .arg(cursor.hotSpot.x())
                                 .arg(cursor.hotSpot.y())
                                 .arg(tip.row)
                                 .arg(tip.first)
                                 .arg(tip.last);
        QVERIFY2(cursor.hotSpot.y() >= tip.row && cursor.hotSpot.y() <= tip.row + qRound(scale),
            qPrintable(seen));
        QVERIFY2(
            cursor.hotSpot.x() >= tip.first && cursor.hotSpot.x() <= tip.last, qPrintable(seen));
        // The hot spot may lie a little below the fingertip's row, and even within that row there
        // may be gaps between the first and last column, so its own pixel is checked as well.
        QVERIFY2(qAlpha(hand.pixel(cursor.hotSpot)) >= 128, qPrintable(seen));
    }

    // Away from the hand's controls the pointer is the desktop's own again.
    Desktop::moveMouse(run.onScreen(QPoint(2200, 3000)));
    QVERIFY(Desktop::waitFor([&] { return !samePicture(shownCursor().picture, hand); }));
}

// The desktop gets the picture drawn for the screen's scale, never one
// scaled up from a smaller one.
void TestWindowPixels::iconDrawnForTheScale()
{
    QFETCH(qreal, scale);
    QFETCH(QString, picture);
    const QImage designed(resource(picture));
    QVERIFY(!designed.isNull());

    TovraneRun run;
    QVERIFY(run.start(scale));
    const QList<QImage> icons = offeredIcons(run.window());
    // With no icons the loop below would pass without comparing anything.
    QVERIFY(!icons.isEmpty());
    for (const QImage &icon : icons) {
        QCOMPARE(icon.size(), designed.size());
        QVERIFY(samePicture(icon, designed));
    }
}

void TestWindowPixels::cannotBeResizedOrMaximised()
{
    TovraneRun run;
    QVERIFY(run.start());
    const QRect opened = run.client();
    const QString window = QStringLiteral("0x%1").arg(run.window(), 0, 16);
    Desktop::run(QStringLiteral("wmctrl"),
        { QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-b"),
            QStringLiteral("add,maximized_vert,maximized_horz") });
    // The move comes after the requests to grow, so once the window has moved
    // the window manager has decided on those too.
    Desktop::run(QStringLiteral("wmctrl"),
        { QStringLiteral("-i"), QStringLiteral("-r"), window, QStringLiteral("-e"),
            QStringLiteral("0,40,50,700,600") });
    // The request named the place 40, 50 and the size 700 by 600, and only the place may take
    // effect. now keeps the geometry that ended the wait, so the size compared is one read after
    // the move.
    QRect now;
    QVERIFY(Desktop::waitFor([&] {
        now = Desktop::clientGeometry(run.window());
        return now.topLeft() != opened.topLeft();
    }));
    QCOMPARE(now.size(), opened.size());
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
}

QTEST_MAIN(TestWindowPixels)
#include "tst_window_pixels.moc"
