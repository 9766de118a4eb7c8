#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"

#include <QLineEdit>

namespace {

const QString EnterAName = QStringLiteral("Enter a name for URL.");
const QString EnterAUrl = QStringLiteral("Enter a URL to add.");
const QString NothingToEdit = QStringLiteral("No links are selected in the list to edit.");
const QString NothingToRemove = QStringLiteral("No links are selected in the list to remove.");
const QString TooLongToChange
    = QStringLiteral("The box shows only the start of a text too long for it, so a change to it "
                     "cannot be kept. Empty the box to type a new text.");

constexpr int EnterKey = 13;

} // namespace

void Form1::tellAbout(QLineEdit *box, const QString &message, FocusMoves focus)
{
    if (focus == FocusMoves::BeforeMessage)
        box->setFocus(Qt::OtherFocusReason);
    showMessage(message);
    if (focus == FocusMoves::AfterMessage)
        box->setFocus(Qt::OtherFocusReason);
}

bool Form1::isFilled(QLineEdit *box, const QString &message, FocusMoves focus)
{
    if (!box->text().isEmpty())
        return true;
    tellAbout(box, message, focus);
    return false;
}

bool Form1::bothListsSelectSamePosition() const
{
    const int position = Frequencylist->selectedPosition();
    return position >= 0 && position == Durationlist->selectedPosition();
}

// So that Add and Edit keep a picked text longer than a box holds whole, and
// never take a changed start of it for the whole.
std::optional<QString> Form1::boxText(QLineEdit *box, const SimpleComboBox *list, FocusMoves focus)
{
    std::optional<QString> text = list->textIn(box);
    if (!text)
        tellAbout(box, TooLongToChange, focus);
    return text;
}

void Form1::addPair()
{
    const std::optional<QString> name
        = boxText(Frequencytext, Frequencylist, FocusMoves::AfterMessage);
    const std::optional<QString> url
        = name ? boxText(Durationtext, Durationlist, FocusMoves::AfterMessage) : std::nullopt;
    if (!url)
        return;
    const std::optional<QString> notice = changeLinks([&] { return m_keeping.add(*name, *url); });
    if (!notice)
        return;
    Frequencytext->setText(QString());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
    showNotice(*notice);
}

void Form1::Frequencyadd_Click()
{
    if (isFilled(Frequencytext, EnterAName, FocusMoves::AfterMessage)
        && isFilled(Durationtext, EnterAUrl, FocusMoves::AfterMessage))
        addPair();
}

void Form1::Frequencytext_KeyPress(int keyAscii)
{
    if (keyAscii == EnterKey && isFilled(Frequencytext, EnterAName, FocusMoves::AfterMessage)
        && isFilled(Durationtext, EnterAUrl, FocusMoves::AfterMessage))
        addPair();
}

// The URL is checked first here, where the user just typed it.
void Form1::Durationtext_KeyPress(int keyAscii)
{
    if (keyAscii == EnterKey && isFilled(Durationtext, EnterAUrl, FocusMoves::AfterMessage)
        && isFilled(Frequencytext, EnterAName, FocusMoves::AfterMessage))
        addPair();
}

void Form1::Frequencyedit_Click()
{
    if (!isFilled(Frequencytext, NothingToEdit, FocusMoves::BeforeMessage)
        || !isFilled(Durationtext, NothingToEdit, FocusMoves::BeforeMessage))
        return;
    // Typed boxes without a picked entry, or lists that disagree, would
    // change one list and not the other.
    if (!bothListsSelectSamePosition()) {
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToEdit);
        return;
    }
    const std::optional<QString> name
        = boxText(Frequencytext, Frequencylist, FocusMoves::BeforeMessage);
    const std::optional<QString> url
        = name ? boxText(Durationtext, Durationlist, FocusMoves::BeforeMessage) : std::nullopt;
    if (!url)
        return;
    const int position = Frequencylist->selectedPosition();
    const std::optional<QString> notice
        = changeLinks([&] { return m_keeping.replace(position, *name, *url); });
    if (!notice)
        return;
    Frequencytext->setText(QString());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
    showNotice(*notice);
}

void Form1::Frequencydelete_Click()
{
    if (!isFilled(Frequencytext, NothingToRemove, FocusMoves::BeforeMessage)
        || !isFilled(Durationtext, NothingToRemove, FocusMoves::BeforeMessage))
        return;
    if (!bothListsSelectSamePosition()) {
        Frequencytext->setFocus(Qt::OtherFocusReason);
        showMessage(NothingToRemove);
        return;
    }
    const int position = Frequencylist->selectedPosition();
    const std::optional<QString> notice
        = changeLinks([&] { return m_keeping.remove(position); });
    if (!notice)
        return;
    Frequencytext->setText(QString());
    Durationtext->setText(QString());
    Frequencytext->setFocus(Qt::OtherFocusReason);
    showNotice(*notice);
}
