/*
 * Reads the window's state back from grabbed pixels and, for an entry box's text, from the
 * clipboard. Callers give rectangles in twips, which run.onScreen converts before Desktop grabs
 * that part of the screen. The list functions share one grabbed ListPicture for each call and find
 * their way in it by colour alone, while shownMessage draws candidate boxes itself and looks for
 * the one that matches.
 */
#include "window_reading.h"

#include "desktop.h"
#include "tovrane_run.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

namespace WindowReading {

namespace {

// shownMessage can recognise only what is listed here or passed in by its caller, and the wording
// has to be exact because the rendered text is compared.
const QStringList EveryMessage = {
    QStringLiteral("Enter a name for URL."),
    QStringLiteral("Enter a URL to add."),
    QStringLiteral("No links are selected in the list to edit."),
    QStringLiteral("No links are selected in the list to remove."),
    QStringLiteral("No links are selected in the list to open."),
    QStringLiteral(
        "Organize and save webpages as a notepad list. Add, edit, delete or open the links in "
        "default browser."),
    QStringLiteral("The box shows only the start of a text too long for it, so a change to it "
                   "cannot be kept. Empty the box to type a new text."),
    QStringLiteral("The URL in the list is not a web or mail address, so it cannot be opened."),
};

// Takes dark blue for text: (0, 0, 192) passes, while white and light red fail on their red part.
// Pale pixels at the edge of a letter do not count.
bool isText(QRgb pixel)
{
    return qBlue(pixel) > 100 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

bool isWhite(QRgb pixel)
{
    return QColor(pixel) == White;
}

struct ListPicture {
    QRect onScreen;
    QImage image;
    int margin; // keeps clear of the list's frame
};

ListPicture grabList(const TovraneRun &run, QRect listTwips)
{
    const QRect onScreen = run.onScreen(listTwips);
    return { onScreen, Desktop::grab(onScreen), qRound(3 * run.scale()) };
}

// The first row of the open list: below the frame that ends the white run
// going up from the list's bottom.
int openPartTop(const ListPicture &list)
{
    const int x = list.margin;
    int y = list.image.height() - 1 - list.margin;
    // If the lowest row looked at is not white, the result is already the end row of
    // listEntryRows, which then finds no entries.
    while (y > 0 && isWhite(list.image.pixel(x, y)))
        --y;
    return y + 1;
}

bool rowHasText(const ListPicture &list, int y)
{
    for (int x = list.margin; x < list.image.width() - list.margin; ++x) {
        if (isText(list.image.pixel(x, y)))
            return true;
    }
    return false;
}

} // namespace

QColor boxColour(const TovraneRun &run, QRect boxTwips)
{
    const QPoint spot = run.onScreen(QPoint(boxTwips.right() - 90, boxTwips.center().y()));
    return QColor(Desktop::grab(QRect(spot, QSize(1, 1))).pixel(0, 0));
}

bool waitForBoxColour(const TovraneRun &run, QRect boxTwips, const QColor &colour)
{
    return Desktop::waitFor([&] { return boxColour(run, boxTwips) == colour; });
}

QString boxTextOnceItIs(const TovraneRun &run, QRect boxTwips, const QString &expected)
{
    Desktop::click(run.onScreen(boxTwips.center()));
    Desktop::pressKeys(QStringLiteral("ctrl+a"));
    Desktop::pressKeys(QStringLiteral("ctrl+c"));
    QString text;
    Desktop::waitFor([&] {
        text = Desktop::clipboardText();
        return text == expected;
    });
    return text;
}

QList<int> listEntryRows(const TovraneRun &run, QRect listTwips)
{
    const ListPicture list = grabList(run, listTwips);
    QList<int> middles;
    int bandStart = -1;
    const int end = list.image.height() - list.margin;
    // The extra round at end counts as a row without text, so a band that reaches the bottom
    // margin is still closed.
    for (int y = openPartTop(list); y <= end; ++y) {
        const bool text = y < end && rowHasText(list, y);
        if (text && bandStart < 0) {
            bandStart = y;
        } else if (!text && bandStart >= 0) {
            // y is the first row after the band: a band from 40 to 51 closes at y 52 and gives (40
            // + 52 - 1) / 2 = 45, moved from the image to the screen by the list's top.
            middles.append(list.onScreen.top() + (bandStart + y - 1) / 2);
            bandStart = -1;
        }
    }
    return middles;
}

bool showsSelectedAt(const TovraneRun &run, QRect listTwips, int rowMiddle)
{
    const ListPicture list = grabList(run, listTwips);
    // rowMiddle is a screen position, as listEntryRows returns it, and must lie within this list's
    // rectangle.
    const int y = rowMiddle - list.onScreen.top();
    const QRgb left = list.image.pixel(list.margin, y);
    const QRgb right = list.image.pixel(list.image.width() - 1 - list.margin, y);
    return left == right && !isWhite(left) && !isText(left);
}

QString shownMessage(const TovraneRun &run, const QStringList &runMessages)
{
    const quint64 box = run.messageBox();
    if (!box)
        return QString();
    const QImage shown = Desktop::grab(Desktop::clientGeometry(box));
    for (const QString &text : EveryMessage + runMessages) {
        QMessageBox reference(QMessageBox::NoIcon, TovraneRun::MessageTitle, text, QMessageBox::Ok);
        // The reference box is laid out as if shown but never appears, so it cannot cover the box
        // being read.
        reference.setAttribute(Qt::WA_DontShowOnScreen);
        reference.show();
        const QImage drawn = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto *label = reference.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        // A box of another size cannot hold this text in the same layout, so it is passed over
        // before any pixels are compared.
        if (!label || drawn.size() != shown.size())
            continue;
        const QRect labelArea(label->mapTo(&reference, QPoint(0, 0)), label->size());
        // Only the label's area is compared, so a button drawn differently does not matter. QImage
        // calls images of different formats unequal, so the grab has to be RGB32 like the
        // reference.
        if (drawn.copy(labelArea) == shown.copy(labelArea))
            return text;
    }
    return QString();
}

} // namespace WindowReading
