#include "main_window/form1.h"

#include "widgets/coloured_push_button.h"
#include "widgets/line_shape.h"
#include "widgets/simple_combo_box.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

namespace {

// The layout is drawn in twips; 15 of them make a device-independent pixel.
constexpr int twips(int value)
{
    return (value * 2 + 15) / 30;
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

const QColor DarkBlue(0, 0, 192);
const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);

// Sizes are given in points at 96 dots per inch; pixel sizes keep the text
// the same size as the controls whatever the screen reports.
QFont timesBold(qreal points)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    return font;
}

// By the format alone: asked to find the reader for a file, Qt asks every
// image plugin before its own PNG reader, and so loads them all, and the JPEG
// library, at every start.
QPixmap pngPicture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// 32 by 32, the finger's tip at column 12, row 1; drawn twice as large for
// screens that scale. Qt's X11 cursors take the hot spot in the picture's own
// pixels, the other platforms in device-independent ones.
QCursor handCursor(qreal devicePixelRatio)
{
    const bool large = devicePixelRatio > 1.0;
    QPixmap picture
        = pngPicture(large ? QStringLiteral(":/hand@2x.png") : QStringLiteral(":/hand.png"));
    picture.setDevicePixelRatio(large ? 2.0 : 1.0);
    const int hotSpotScale = large && QGuiApplication::platformName() == u"xcb" ? 2 : 1;
    return QCursor(picture, 12 * hotSpotScale, 1 * hotSpotScale);
}

} // namespace

void Form1::createControls()
{
    setWindowTitle(QStringLiteral("Tovrane by, Orsovin "));
    QIcon icon;
    icon.addPixmap(pngPicture(QStringLiteral(":/tovrane.png")));
    icon.addPixmap(pngPicture(QStringLiteral(":/tovrane@2x.png")));
    setWindowIcon(icon);
    setFixedSize(twips(5925), twips(4725));
    setAutoFillBackground(true);
    // White on dark blue, and the boxes and lists dark blue on white.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DarkBlue);
    palette.setColor(QPalette::WindowText, White);
    palette.setColor(QPalette::Base, White);
    palette.setColor(QPalette::Text, DarkBlue);
    setPalette(palette);
    setFont(timesBold(11.25));

    const QCursor hand = handCursor(devicePixelRatioF());
    const auto place = [](QWidget *control, const char *name, QRect geometry, qreal points,
                           const QString &toolTip) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(geometry);
        control->setFont(timesBold(points));
        control->setToolTip(toolTip);
    };
    // For its tooltip, which turns as the mouse moves over it, and for the
    // boxes' keys and focus; the lists' tooltip stays.
    const auto watch = [this](QWidget *control) {
        control->setMouseTracking(true);
        control->installEventFilter(this);
    };
    // Labels centre their text, but for the credit line.
    const auto label = [&](const char *name, const QString &caption, QRect geometry, qreal points,
                           const QString &toolTip) {
        auto *control = new QLabel(caption, this);
        place(control, name, geometry, points, toolTip);
        watch(control);
        control->setAlignment(Qt::AlignCenter);
        return control;
    };
    // A box and a list are named by their caption or heading; a box also
    // starts with its caption's tooltip.
    const auto textBox = [&](const char *name, QRect geometry, const QLabel *caption) {
        auto *control = new QLineEdit(this);
        place(control, name, geometry, 12, caption->toolTip());
        watch(control);
        control->setAccessibleName(caption->text());
        control->setAccessibleDescription(caption->toolTip().trimmed());
        return control;
    };
    const auto list = [&](const char *name, QRect geometry, const QLabel *heading,
                          LinkList::Column column) {
        auto *control = new SimpleComboBox(this);
        control->showColumn(&m_keeping.links(), column);
        const QString toolTip = QStringLiteral("Click the list, to edit / delete / open the link.");
        place(control, name, geometry, 12, toolTip);
        control->setCursor(hand);
        control->editField()->setAccessibleName(heading->text());
        control->listView()->setAccessibleName(heading->text());
        control->setAccessibleName(heading->text());
        control->setAccessibleDescription(toolTip);
        connect(control, &SimpleComboBox::picked, this, [=] { guarded([=] { pickIn(control); }); });
        return control;
    };
    const auto button = [&](const char *name, const QString &caption, int top,
                            const QString &toolTip, const std::function<void()> &clicked) {
        auto *control = new ColouredPushButton(caption, Red, this);
        place(control, name, twipsRect(4680, top, 1000, 400), 14.25, toolTip);
        watch(control);
        control->setCursor(hand);
        control->setAutoDefault(false);
        control->setAccessibleDescription(toolTip.trimmed());
        connect(control, &QPushButton::clicked, this, [=] { guarded(clicked); });
        return control;
    };
    const auto line = [this](const char *name, int x1, int y1, int x2, int y2) {
        auto *shape
            = new LineShape(QLine(twips(x1), twips(y1), twips(x2), twips(y2)), 5, White, this);
        shape->setObjectName(QLatin1String(name));
    };

    // Lines first, so that every control lies above them: the top, left and
    // right edges, under the boxes, beside the buttons, over the credit line,
    // the bottom edge.
    line("Line5", 0, 0, 5880, 0);
    line("Line3", 15, 0, 0, 5400);
    line("Line6", 5880, 0, 5880, 5160);
    line("Line1", 0, 1320, 5880, 1320);
    line("Line2", 4440, 1320, 4440, 3960);
    line("Line4", 0, 3960, 5880, 3960);
    line("Line7", 0, 4680, 5880, 4680);

    // The controls that take the focus are made in the order the Tab key
    // visits them, from About, which has the focus as the window opens.
    QWidget *const about = button("Help", QStringLiteral("About"), 1440,
        QStringLiteral("Click for details about Tovrane.   "), [this] {
            showMessage(QStringLiteral("Organize and save webpages as a notepad list. Add, edit, "
                                       "delete or open the links in default browser."));
        });
    about->setFocus(Qt::OtherFocusReason);
    QLabel *const nameCaption = label("Frequencycaption", QStringLiteral("Give a name"),
        twipsRect(120, 120, 1545, 330), 14.25, QStringLiteral("Enter a short  name for URL.   "));
    nameBox = textBox("Frequencytext", twipsRect(1800, 120, 3975, 400), nameCaption);
    QLabel *const urlCaption = label("Durationcaption", QStringLiteral("Enter URL"),
        twipsRect(240, 720, 1365, 330), 14.25, QStringLiteral("Enter url here.   "));
    urlBox = textBox("Durationtext", twipsRect(1800, 720, 3975, 400), urlCaption);
    button("Frequencyadd", QStringLiteral("Add"), 1920,
        QStringLiteral("Click to add the new URL and Name to the list.   "),
        [this] { addLink(nameBox); });
    button("Frequencyedit", QStringLiteral("Edit"), 2400,
        QStringLiteral("Select the link in the list and click to edit the URL / Name.  "),
        [this] { editLink(); });
    button("Frequencydelete", QStringLiteral("Delete"), 2880,
        QStringLiteral(
            "Select the link in the list and click to delete the URL and Name from the list.  "),
        [this] { deleteLink(); });
    button("Openlink", QStringLiteral("Open"), 3360,
        QStringLiteral(
            "Select the link in the list and click to open the URL in default browser.   "),
        [this] { openLink(); });
    const QString headingTip = QStringLiteral("Click the list, to edit / delete link.  ");
    QLabel *const nameListHeading = label(
        "Label1", QStringLiteral("Name list"), twipsRect(600, 1440, 1275, 360), 15.75, headingTip);
    QLabel *const urlListHeading = label(
        "Label2", QStringLiteral("URL list"), twipsRect(2760, 1440, 1125, 360), 15.75, headingTip);
    nameList
        = list("Frequencylist", twipsRect(120, 1920, 1995, 1890), nameListHeading, LinkList::Names);
    urlList
        = list("Durationlist", twipsRect(2280, 1920, 1995, 1890), urlListHeading, LinkList::Urls);
    QLabel *const creditLine
        = label("Label3", QStringLiteral("Tovrane keeps your web links. Written by Orsovin."),
            twipsRect(240, 4080, 5535, 495), 9.75,
            QStringLiteral("Ideas or trouble? Tell Orsovin, who wrote Tovrane.   "));
    creditLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
