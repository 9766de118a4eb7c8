#include "widgets/line_shape.h"

#include <QPainter>

LineShape::LineShape(QLine line, int width, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_line(line)
    , m_width(width)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int reach = (width + 1) / 2;
    setGeometry(QRect(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach));
}

void LineShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::SquareCap));
    painter.translate(-pos());
    painter.drawLine(m_line);
}
