#include "main_window/form1.h"

#include "platform/simple_combo_box.h"

#include <QLineEdit>

// A pick in one list selects the same position in the other. That may raise
// the other list's pick once; it finds its partner already in place, which
// raises nothing more, and copies the same texts.

void Form1::Frequencylist_Click()
{
    Durationlist->setSelectedPosition(Frequencylist->selectedPosition());
    Frequencytext->setText(Frequencylist->currentText());
    Durationtext->setText(Durationlist->currentText());
}

void Form1::Durationlist_Click()
{
    Frequencylist->setSelectedPosition(Durationlist->selectedPosition());
    Frequencytext->setText(Frequencylist->currentText());
    Durationtext->setText(Durationlist->currentText());
}
