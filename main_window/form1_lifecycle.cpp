#include "form1.h"

#include "combo_link_column.h"
#include "messenger.h"

#include <QCloseEvent>
#include <QDir>

void Form1::Form_Load()
{
    ComboLinkColumn names(*Frequencylist);
    ComboLinkColumn urls(*Durationlist);
    m_store.load(names, urls);
}

bool Form1::Form_Unload()
{
    const ComboLinkColumn names(*Frequencylist);
    const ComboLinkColumn urls(*Durationlist);
    for (;;) {
        const LinkStore::SaveOutcome outcome = m_store.save(names, urls);
        if (outcome.saved)
            return true;
        const QString text =
            tr("The links could not be saved to %1: %2\n\nRetry to try again, Cancel to keep the "
               "window open, or Discard to close without saving the changes.")
                .arg(QDir::toNativeSeparators(m_store.filePath()), outcome.errorString);
        switch (m_messenger->askAfterFailedSave(this, text)) {
        case Messenger::SaveFailedChoice::Retry:
            continue;
        case Messenger::SaveFailedChoice::Cancel:
            return false;
        case Messenger::SaveFailedChoice::Discard:
            return true;
        }
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    bool mayClose = true;
    guarded([&] { mayClose = Form_Unload(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}
