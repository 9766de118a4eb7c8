#include "main_window/form1.h"

#include "main_window/combo_link_column.h"
#include "main_window/messenger.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>

void Form1::Form_Load()
{
    ComboLinkColumn names(*Frequencylist);
    ComboLinkColumn urls(*Durationlist);
    const LinkStore::LoadOutcome outcome = m_store.load(names, urls);
    m_keepOriginal = outcome.fileExists && outcome.status != LinkFileFormat::ReadStatus::Complete;
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_keepOriginal && !m_announced) {
        m_announced = true;
        // Once the window is on screen, so that the message has a window to
        // belong to.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { announceIncompleteLoad(); }); }, Qt::QueuedConnection);
    }
}

void Form1::announceIncompleteLoad()
{
    showMessage(tr("Not all of %1 could be read. The list shows the links that could be read; "
                   "when Tovrane saves the list, the file as it was is kept as %2.")
                    .arg(QDir::toNativeSeparators(m_store.filePath()),
                         QFileInfo(m_store.freeBackupPath()).fileName()));
}

bool Form1::Form_Unload()
{
    const ComboLinkColumn names(*Frequencylist);
    const ComboLinkColumn urls(*Durationlist);
    for (;;) {
        const LinkStore::SaveOutcome outcome = m_store.save(
            names, urls, m_keepOriginal ? LinkStore::Original::KeepAsBackup : LinkStore::Original::Replace);
        // Once the original has gone aside, a retry must not put the new
        // file there in its place.
        if (!outcome.backupPath.isEmpty())
            m_keepOriginal = false;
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
