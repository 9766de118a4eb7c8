#include "form1.h"

#include "simple_combo_box.h"

#include <QLineEdit>

namespace {

const QString EnterAName = QStringLiteral("Enter a name for URL.");
const QString EnterAUrl = QStringLiteral("Enter a URL to add.");
const QString NothingToEdit = QStringLiteral("No links are selected in the list to edit.");
const QString NothingToRemove = QStringLiteral("No links are selected in the list to remove.");

constexpr int EnterKey = 13;

} // namespace

void Form1::addPair()
{
    Frequencylist->addItem(Frequencytext->text());
    Durationlist->addItem(Durationtext->text());
    Frequencytext->setText(QString());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
}

bool Form1::bothListsSelectSamePosition() const
{
    const int position = Frequencylist->selectedPosition();
    return position >= 0 && position == Durationlist->selectedPosition();
}

void Form1::Frequencyadd_Click()
{
    if (Frequencytext->text().isEmpty()) {
        Frequencytext->setText(QString());
        showMessage(EnterAName);
        Frequencytext->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Durationtext->text().isEmpty()) {
        Durationtext->setText(QString());
        showMessage(EnterAUrl);
        Durationtext->setFocus(Qt::OtherFocusReason);
        return;
    }
    addPair();
}

void Form1::Frequencytext_KeyPress(int keyAscii)
{
    if (keyAscii != EnterKey)
        return;
    if (Frequencytext->text().isEmpty()) {
        showMessage(EnterAName);
        Frequencytext->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Durationtext->text().isEmpty()) {
        showMessage(EnterAUrl);
        Durationtext->setFocus(Qt::OtherFocusReason);
        return;
    }
    addPair();
}

void Form1::Durationtext_KeyPress(int keyAscii)
{
    if (keyAscii != EnterKey)
        return;
    if (Durationtext->text().isEmpty()) {
        showMessage(EnterAUrl);
        Durationtext->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Frequencytext->text().isEmpty()) {
        showMessage(EnterAName);
        Frequencytext->setFocus(Qt::OtherFocusReason);
        return;
    }
    addPair();
}

void Form1::Frequencyedit_Click()
{
    if (Frequencytext->text().isEmpty()) {
        Frequencytext->setText(QString());
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToEdit);
        return;
    }
    if (Durationtext->text().isEmpty()) {
        Durationtext->setText(QString());
        Durationtext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToEdit);
        return;
    }
    // Typed boxes without a picked entry, or lists that disagree, would
    // change one list and not the other.
    if (!bothListsSelectSamePosition()) {
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToEdit);
        return;
    }
    Frequencylist->setItemText(Frequencylist->selectedPosition(), Frequencytext->text());
    Frequencytext->setText(QString());
    Durationlist->setItemText(Durationlist->selectedPosition(), Durationtext->text());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
}

void Form1::Frequencydelete_Click()
{
    if (Frequencytext->text().isEmpty()) {
        Frequencytext->setText(QString());
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToRemove);
        return;
    }
    if (Durationtext->text().isEmpty()) {
        Durationtext->setText(QString());
        Durationtext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToRemove);
        return;
    }
    if (!bothListsSelectSamePosition()) {
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToRemove);
        return;
    }
    Frequencylist->removeItem(Frequencylist->selectedPosition());
    Durationlist->removeItem(Durationlist->selectedPosition());
    Frequencytext->setText(QString());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
}
