#pragma once

#include <QColor>
#include <QPushButton>

// A push button whose face is painted in a colour of its own, the same on
// every style: native styles would ignore the palette, and Fusion washes it
// out.
class ColouredPushButton : public QPushButton {
    Q_OBJECT

public:
    ColouredPushButton(const QString &caption, QColor face, QWidget *parent);

    QColor faceColor() const { return m_face; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_face;
};
