#pragma once

#include <QLine>
#include <QPen>
#include <QWidget>

// A straight line of a given width and colour between two points of its
// parent, drawn centred on the segment. It takes no input.
class LineShape : public QWidget {
    Q_OBJECT

public:
    LineShape(QLine line, int width, QColor color, QWidget *parent);

    QLine line() const { return m_line; }
    int lineWidth() const { return m_pen.width(); }
    QColor color() const { return m_pen.color(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLine m_line;
    QPen m_pen;
};
