/*
 * Opens the link shown in the URL list through the URL opener, and shows a short description of
 * the program. A successful open says nothing; a missing or refused link gets a message first,
 * then focus moves to the name list.
 */
#include "main_window/form1.h"

#include "widgets/simple_combo_box.h"
#include "main_window/url_opener.h"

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
    // UrlOpener::open gives no reason with NotAnAddress, so that case has fixed wording.
    showMessage(outcome.kind == UrlOpener::Outcome::NotAnAddress
            ? QStringLiteral("The URL in the list is not a web or mail address, so it "
                             "cannot be opened.")
            : tr("The URL in the list could not be opened: %1").arg(outcome.reason));
    nameList->setFocus(Qt::OtherFocusReason);
}

void Form1::showAbout()
{
    showMessage(QStringLiteral("Organize and save webpages as a notepad list. Add, edit, delete or "
                               "open the links in default browser."));
}
