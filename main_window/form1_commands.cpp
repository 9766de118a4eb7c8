#include "main_window/form1.h"

#include "main_window/url_opener.h"
#include "widgets/simple_combo_box.h"

#include <QLineEdit>

namespace {

const QString TooLongToChange
    = QStringLiteral("The box shows only the start of a text too long for it, so a change to it "
                     "cannot be kept. Empty the box to type a new text.");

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

// Both boxes typed from the pair the two lists have picked: otherwise a
// change would land on no entry, or on one list's and not the other's.
// The pair's position, or -1 once the user is told.
int Form1::pickedPosition(const QString &message)
{
    if (!isFilled(nameBox, message, FocusMoves::BeforeMessage)
        || !isFilled(urlBox, message, FocusMoves::BeforeMessage))
        return -1;
    const int position = nameList->selectedPosition();
    if (position >= 0 && position == urlList->selectedPosition())
        return position;
    tellAbout(nameBox, message, FocusMoves::BeforeMessage);
    return -1;
}

// The boxes' texts, for Add or Edit: a picked text longer than a box holds
// whole stays whole, and a changed start of it is never taken for the whole.
std::optional<std::pair<QString, QString>> Form1::typedLink(FocusMoves focus)
{
    const std::optional<QString> name = nameList->textIn(nameBox);
    const std::optional<QString> url = urlList->textIn(urlBox);
    if (name && url)
        return std::make_pair(*name, *url);
    tellAbout(name ? urlBox : nameBox, TooLongToChange, focus);
    return std::nullopt;
}

void Form1::changeLinks(const std::function<QString()> &change)
{
    QString notice;
    try {
        notice = change();
    } catch (const std::exception &failure) {
        showMessage(tr("The change could not be made (%1). The list is as it was.")
                        .arg(QString::fromLocal8Bit(failure.what())));
        return;
    } catch (...) {
        showMessage(tr("The change could not be made. The list is as it was."));
        return;
    }
    nameBox->setText(QString());
    urlBox->setText(QString());
    nameBox->setFocus(Qt::OtherFocusReason);
    showMessage(notice);
}

void Form1::addLink(QLineEdit *checkedFirst)
{
    const auto filled = [this](QLineEdit *box) {
        return isFilled(box,
            box == nameBox ? QStringLiteral("Enter a name for URL.")
                           : QStringLiteral("Enter a URL to add."),
            FocusMoves::AfterMessage);
    };
    if (!filled(checkedFirst) || !filled(checkedFirst == nameBox ? urlBox : nameBox))
        return;
    if (const auto link = typedLink(FocusMoves::AfterMessage))
        changeLinks([&] { return m_keeping.add(link->first, link->second); });
}

void Form1::editLink()
{
    const int position
        = pickedPosition(QStringLiteral("No links are selected in the list to edit."));
    if (position < 0)
        return;
    if (const auto link = typedLink(FocusMoves::BeforeMessage))
        changeLinks([&] { return m_keeping.replace(position, link->first, link->second); });
}

void Form1::deleteLink()
{
    const int position
        = pickedPosition(QStringLiteral("No links are selected in the list to remove."));
    if (position >= 0)
        changeLinks([&] { return m_keeping.remove(position); });
}

// A pick in one list selects the same position in the other. That may raise
// the other list's pick once; it finds its partner already in place, which
// raises nothing more, and copies the same texts. The boxes hold no more of
// a long text than the lists' edit fields do; Add and Edit take the whole
// entry back from the list while a box still shows its start.
void Form1::pickIn(SimpleComboBox *list)
{
    (list == nameList ? urlList : nameList)->setSelectedPosition(list->selectedPosition());
    nameList->showCurrentTextIn(nameBox);
    urlList->showCurrentTextIn(urlBox);
}

void Form1::openLink()
{
    const QString url = urlList->currentText();
    if (url.isEmpty()) {
        showMessage(QStringLiteral("No links are selected in the list to open."));
        nameList->setFocus(Qt::OtherFocusReason);
        return;
    }
    const UrlOpener::Outcome outcome = m_urlOpener->open(url);
    if (outcome.kind == UrlOpener::Outcome::Opened)
        return;
    showMessage(outcome.kind == UrlOpener::Outcome::NotAnAddress
            ? QStringLiteral("The URL in the list is not a web or mail address, so it "
                             "cannot be opened.")
            : tr("The URL in the list could not be opened: %1").arg(outcome.reason));
    nameList->setFocus(Qt::OtherFocusReason);
}
