/*
 * Sizes a widget to its line plus the pen's reach and paints it there.
 */
#include "widgets/line_shape.h"

#include <QPainter>

LineShape::LineShape(QLine line, int width, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_line(line)
    , m_pen(color, width, Qt::SolidLine, Qt::SquareCap)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Half the width, rounded up: 3 gives 2.
    const int reach = (width + 1) / 2;
    setGeometry(QRect(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach));
}

void LineShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_pen);
    // The line is in the parent's coordinates.
    painter.translate(-pos());
    painter.drawLine(m_line);
}
