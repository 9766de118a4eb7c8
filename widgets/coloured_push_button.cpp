/*
 * Paints a button in layers: a bevel in the stored face colour, the caption, then the focus frame.
 */
#include "widgets/coloured_push_button.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <qdrawutil.h>

ColouredPushButton::ColouredPushButton(const QString &caption, QColor face, QWidget *parent)
    : QPushButton(caption, parent)
    , m_face(face)
{
}

void ColouredPushButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const bool sunken = isDown() || isChecked();
    const QPalette bevel(m_face);
    const QBrush face(m_face);
    qDrawWinButton(&painter, rect(), bevel, sunken, &face);

    // Pressed or checked, the caption moves one pixel right and down at an unchanged size: insets
    // of 2 all round become 3 at the left and top, 1 at the right and bottom.
    const int shift = sunken ? 1 : 0;
    const QRect textArea = rect().adjusted(2 + shift, 2 + shift, -2 + shift, -2 + shift);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        focus.backgroundColor = m_face;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
