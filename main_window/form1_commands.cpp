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

// So that Add and Edit keep a picked text longer than a box holds whole, and
// never take a changed start of it for the whole.
std::optional<QString> Form1::boxText(QLineEdit *box, const SimpleComboBox *list, FocusMoves focus)
{
    std::optional<QString> text = list->textIn(box);
    if (!text)
        tellAbout(box, TooLongToChange, focus);
    return text;
}

// Both boxes typed from the pair the two lists have picked: otherwise a
// change would land on no entry, or on one list's and not the other's.
bool Form1::linkPicked(const QString &message)
{
    if (!isFilled(nameBox, message, FocusMoves::BeforeMessage)
        || !isFilled(urlBox, message, FocusMoves::BeforeMessage))
        return false;
    const int position = nameList->selectedPosition();
    if (position >= 0 && position == urlList->selectedPosition())
        return true;
    nameBox->setFocus(Qt::OtherFocusReason);
    showMessage(message);
    return false;
}

// The boxes' texts, for Add or Edit; none, with a message, when a box shows
// a changed start of a text too long for it.
std::optional<std::pair<QString, QString>> Form1::typedLink(FocusMoves focus)
{
    const std::optional<QString> name = boxText(nameBox, nameList, focus);
    const std::optional<QString> url = name ? boxText(urlBox, urlList, focus) : std::nullopt;
    if (!url)
        return std::nullopt;
    return std::make_pair(*name, *url);
}

// A change that fails leaves the links as they were, and the boxes too, so
// that the user can try again.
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
    showNotice(notice);
}

void Form1::addTypedLink()
{
    if (const auto link = typedLink(FocusMoves::AfterMessage))
        changeLinks([&] { return m_keeping.add(link->first, link->second); });
}

void Form1::addLink()
{
    if (isFilled(nameBox, EnterAName, FocusMoves::AfterMessage)
        && isFilled(urlBox, EnterAUrl, FocusMoves::AfterMessage))
        addTypedLink();
}

void Form1::nameBoxKeyPress(int keyAscii)
{
    if (keyAscii == EnterKey && isFilled(nameBox, EnterAName, FocusMoves::AfterMessage)
        && isFilled(urlBox, EnterAUrl, FocusMoves::AfterMessage))
        addTypedLink();
}

// The URL is checked first here, where the user just typed it.
void Form1::urlBoxKeyPress(int keyAscii)
{
    if (keyAscii == EnterKey && isFilled(urlBox, EnterAUrl, FocusMoves::AfterMessage)
        && isFilled(nameBox, EnterAName, FocusMoves::AfterMessage))
        addTypedLink();
}

void Form1::editLink()
{
    if (!linkPicked(NothingToEdit))
        return;
    const int position = nameList->selectedPosition();
    if (const auto link = typedLink(FocusMoves::BeforeMessage))
        changeLinks([&] { return m_keeping.replace(position, link->first, link->second); });
}

void Form1::deleteLink()
{
    if (!linkPicked(NothingToRemove))
        return;
    const int position = nameList->selectedPosition();
    changeLinks([&] { return m_keeping.remove(position); });
}
