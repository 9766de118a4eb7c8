#include "main_window/form1.h"

#include "main_window/messenger.h"
#include "model/link_list.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <exception>
#include <future>

void Form1::Form_Load()
{
    // Until the load says otherwise, so that one that fails part-way leaves
    // the file to be kept.
    m_keepOriginal = true;
    std::optional<LinkStore::Loaded> loaded = m_readAhead ? m_readAhead() : std::nullopt;
    if (!loaded)
        loaded = m_store->load();
    const LinkStore::LoadOutcome outcome = loaded->outcome;
    m_links->reset(std::move(loaded->names), std::move(loaded->urls));
    m_fileAsKnown = outcome.fingerprint;
    m_oddFile = outcome.kind == FileSystem::Kind::Other;
    m_keepOriginal = outcome.kind == FileSystem::Kind::Regular
        && outcome.status != LinkFileFormat::ReadStatus::Complete;
    if (!m_oddFile)
        m_writeProblem = m_store->writeProblem();
    replayJournal();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_announced
        && (m_keepOriginal || m_oddFile || !m_writeProblem.place.isEmpty()
            || !m_journalNotice.isEmpty())) {
        m_announced = true;
        // Once the window is on screen, so that the message has a window to
        // belong to.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { announceOpening(); }); }, Qt::QueuedConnection);
    }
}

QString Form1::backupName(const QString &backupPath) const
{
    const QFileInfo backup(backupPath);
    if (backup.absolutePath() == QFileInfo(m_store->filePath()).absolutePath())
        return backup.fileName();
    return QDir::toNativeSeparators(backupPath);
}

void Form1::announceOpening()
{
    const QString file = QDir::toNativeSeparators(m_store->filePath());
    QStringList parts;
    if (!m_journalNotice.isEmpty())
        parts.append(m_journalNotice);
    if (m_oddFile) {
        parts.append(tr("%1 is not a regular file, so Tovrane neither reads the list from it nor "
                        "replaces it. The list cannot be kept there: links added now cannot be "
                        "saved unless a regular file takes its place.")
                         .arg(file));
    } else if (m_keepOriginal) {
        parts.append(tr("Not all of %1 could be read. The list shows the links that could be "
                        "read; when Tovrane saves the list, the file as it was is kept as %2.")
                         .arg(file, backupName(m_store->freeBackupPath())));
    }
    if (!m_writeProblem.place.isEmpty()) {
        parts.append(
            tr("Tovrane cannot save the list in %1: %2\n\nUnless that changes before "
               "the window closes, links added or changed now cannot be kept.")
                .arg(QDir::toNativeSeparators(m_writeProblem.place), m_writeProblem.reason));
    }
    showMessage(parts.join(QStringLiteral("\n\n")));
}

Form1::SaveAttempt Form1::saveOnce()
{
    // Looked at in each attempt: another program may write the file while a
    // failed save waits for an answer. Telling its change means reading the
    // whole file, which goes on while the new one is written.
    std::future<bool> changedSince;
    if (m_fileAsKnown) {
        changedSince = std::async(std::launch::async | std::launch::deferred,
            [store = m_store, known = *m_fileAsKnown] { return !store->isAsLoaded(known); });
    }
    const bool otherNames = m_store->hasOtherNames();
    bool changed = false;
    const LinkStore::SaveOutcome outcome
        = m_store->save(m_links->names(), m_links->urls(), LinkStore::OriginalChoice([&] {
              changed = changedSince.valid() && changedSince.get();
              return m_keepOriginal || changed || otherNames ? LinkStore::Original::KeepAsBackup
                                                             : LinkStore::Original::Replace;
          }));
    // Once the new file is in place, a retry must neither keep it as the
    // original nor take it for another program's.
    if (outcome.replaced) {
        m_keepOriginal = false;
        m_fileAsKnown = outcome.fingerprint;
        dropJournal();
    }
    if (!outcome.saved)
        return { false, outcome.errorString };
    const QString file = QDir::toNativeSeparators(m_store->filePath());
    if (changed && !outcome.backupPath.isEmpty()) {
        showMessage(tr("%1 was changed by another program while Tovrane was open. The list in "
                       "the window is saved in its place; the file as the other program left it "
                       "is kept as %2.")
                        .arg(file, backupName(outcome.backupPath)));
    } else if (otherNames && !outcome.backupPath.isEmpty()) {
        showMessage(tr("%1 has other names in the file system (hard links). The list is saved "
                       "under this name only; the other names keep the file as it was, which is "
                       "also kept as %2.")
                        .arg(file, backupName(outcome.backupPath)));
    }
    return { true, QString() };
}

bool Form1::Form_Unload()
{
    for (;;) {
        SaveAttempt attempt;
        // A failure of any kind is a save that failed, never a silent close.
        try {
            attempt = saveOnce();
        } catch (const std::exception &failure) {
            attempt.errorString
                = tr("An unexpected failure (%1).").arg(QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            attempt.errorString = tr("An unexpected failure.");
        }
        if (attempt.saved) {
            dropJournal();
            return true;
        }
        const QString text
            = tr("The links could not be saved to %1: %2\n\nRetry to try again, Cancel to keep the "
                 "window open, or Discard to close without saving the changes.")
                  .arg(QDir::toNativeSeparators(m_store->filePath()), attempt.errorString);
        comeBack();
        switch (m_messenger->askAfterFailedSave(this, text)) {
        case Messenger::SaveFailedChoice::Retry:
            continue;
        case Messenger::SaveFailedChoice::Cancel:
            return false;
        case Messenger::SaveFailedChoice::Discard:
            dropJournal();
            return true;
        }
    }
}

// The window goes at once and the save runs after it: closing costs the user
// no wait however long the list. A save that fails brings the window back, as
// it was, under its question.
void Form1::closeEvent(QCloseEvent *event)
{
    if (isVisible()) {
        m_hiddenToClose = true;
        hide();
        // Gone from the screen now, not once the save is done.
        QGuiApplication::sync();
    }
    // Should even asking fail, the window stays open rather than close unsaved.
    bool mayClose = false;
    {
        const QScopedValueRollback closing(m_closing, true);
        guarded([&] { mayClose = Form_Unload(); });
    }
    if (mayClose) {
        event->accept();
        return;
    }
    event->ignore();
    comeBack();
}

bool Form1::closeForSessionEnd()
{
    // Qt takes a close asked for during another for done, and with the last
    // window closed, ends the program under the question.
    if (m_closing) {
        bringToFront();
        return false;
    }
    return close();
}

void Form1::comeBack()
{
    if (!m_hiddenToClose)
        return;
    m_hiddenToClose = false;
    show();
    raise();
    activateWindow();
}
