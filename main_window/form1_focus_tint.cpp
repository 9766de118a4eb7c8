#include "form1.h"

#include <QLineEdit>

namespace {

const QColor Highlight(255, 128, 128);
const QColor Resting(255, 255, 255);

void tint(QLineEdit *box, const QColor &color)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, color);
    box->setPalette(palette);
}

} // namespace

void Form1::Frequencytext_GotFocus()
{
    tint(Frequencytext, Highlight);
}

void Form1::Frequencytext_LostFocus()
{
    tint(Frequencytext, Resting);
}

void Form1::Durationtext_GotFocus()
{
    tint(Durationtext, Highlight);
}

void Form1::Durationtext_LostFocus()
{
    tint(Durationtext, Resting);
}

// The name list tints the URL box, not itself.
void Form1::Frequencylist_GotFocus()
{
    tint(Durationtext, Highlight);
}

void Form1::Frequencylist_LostFocus()
{
    tint(Durationtext, Resting);
}
