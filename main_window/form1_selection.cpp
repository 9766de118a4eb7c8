#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QLineEdit>

// A pick in one list selects the same position in the other. That may raise
// the other list's pick once; it finds its partner already in place, which
// raises nothing more, and copies the same texts. The boxes hold no more of
// a long text than the lists' edit fields do; Add and Edit take the whole
// entry back from the list while a box still shows its start.

void Form1::pickInNameList()
{
    urlList->setSelectedPosition(nameList->selectedPosition());
    nameList->showCurrentTextIn(nameBox);
    urlList->showCurrentTextIn(urlBox);
}

void Form1::pickInUrlList()
{
    nameList->setSelectedPosition(urlList->selectedPosition());
    nameList->showCurrentTextIn(nameBox);
    urlList->showCurrentTextIn(urlBox);
}
