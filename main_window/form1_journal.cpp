/*
 * Keeps the list's changes in a journal, so that a run that ends without closing does not lose
 * them. replayJournal looks for a journal left behind and either continues it or sets it aside;
 * after that, each change to the list is recorded through journal(), which makes the journal when
 * first needed. These methods share m_journal, m_journalPath and m_keepsJournal, so the replay has
 * to come before the first recorded change, or a new journal would write over the one left.
 */
#include "main_window/form1.h"

#include "link_store/journal_reading.h"
#include "model/link_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A kind with no changes is left out: two added and one deleted give "2 added, 1 deleted".
QString countsOf(const JournalReading &reading)
{
    QStringList counts;
    const auto count = [&](JournalChange::Kind kind, const QString &done) {
        if (const int number = reading.count(kind))
            counts.append(QStringLiteral("%1 %2").arg(number).arg(done));
    };
    count(JournalChange::Kind::Added, QStringLiteral("added"));
    count(JournalChange::Kind::Changed, QStringLiteral("changed"));
    count(JournalChange::Kind::Deleted, QStringLiteral("deleted"));
    return counts.join(QStringLiteral(", "));
}

} // namespace

// A journal left by a run that did not close is made again on the list
// only when it was kept on the file as loaded now; on any other its
// positions would land on the wrong links, and it is kept aside instead.
void Form1::replayJournal()
{
    // journal() tests the same three conditions, so while one of them fails, a journal left here
    // is neither replayed nor written over.
    if (!m_keepsJournal || m_oddFile || !m_fileAsKnown)
        return;
    m_journalPath = LinkJournal::pathFor(m_store->replacedPath());
    const JournalReading reading = JournalReading::of(m_journalPath);
    if (!reading.found)
        return;
    // Nothing to bring back, so it goes without a notice. A journal with a reading error is kept
    // aside instead, even when no change could be read from it.
    if (reading.errorString.isEmpty() && reading.changes.isEmpty()) {
        QFile::remove(m_journalPath);
        return;
    }
    const int changes = int(reading.changes.size());
    // The order matters: replayChanges works on the live list, so it runs only once the journal
    // has been read without error and matches the loaded file.
    if (reading.errorString.isEmpty() && reading.isOf(*m_fileAsKnown, m_store->filePath())
        && replayChanges(reading.changes, *m_links)) {
        // The replayed changes are not yet saved, so their journal stays in use; with m_journal
        // set, journal() makes no new one over it.
        m_journal = std::make_unique<LinkJournal>(m_journalPath, reading.wholeBytes);
        const QString file = QDir::toNativeSeparators(m_store->filePath());
        m_journalNotice = changes == 1
            ? tr("Tovrane was not closed properly last time. The change made then (%1) is back "
                 "in the list, and is saved to %2 when the window closes.")
                  .arg(countsOf(reading), file)
            : tr("Tovrane was not closed properly last time. The %1 changes made then (%2) are "
                 "back in the list, and are saved to %3 when the window closes.")
                  .arg(QString::number(changes), countsOf(reading), file);
        return;
    }
    const QString file = QDir::toNativeSeparators(m_store->filePath());
    const QString backup = FileSystem::freeBackupPath(m_journalPath);
    const QString changesThen = changes == 1 ? tr("The change made then was")
                                             : tr("The %1 changes made then were").arg(changes);
    // Once moved, the old journal leaves its path free, and the next change starts a new one
    // there.
    if (QFile::rename(m_journalPath, backup)) {
        m_journalNotice = tr("Tovrane was not closed properly last time, and %1 no longer holds the "
                             "list it had then. %2 not made again, so that they do not land on "
                             "the wrong links; they are kept in %3.")
                              .arg(file, changesThen, backupName(backup));
        return;
    }
    // A journal made now would write over them.
    m_keepsJournal = false;
    m_journalNotice = tr("Tovrane was not closed properly last time, and %1 no longer holds the "
                         "list it had then. %2 not made again, so that they do not land on the "
                         "wrong links; they are left in %3. Until it is moved away, the changes "
                         "made now are not kept until the window closes.")
                          .arg(file, changesThen, backupName(m_journalPath));
}

// Null when changes are not being kept; callers then record nothing. Made at the first change, so
// a run without changes creates no journal.
LinkJournal *Form1::journal()
{
    if (!m_journal && m_keepsJournal && !m_oddFile && m_fileAsKnown) {
        // Still empty if replayJournal returned at its first test.
        if (m_journalPath.isEmpty())
            m_journalPath = LinkJournal::pathFor(m_store->replacedPath());
        m_journal
            = std::make_unique<LinkJournal>(m_journalPath, *m_fileAsKnown, m_store->filePath());
    }
    return m_journal.get();
}

// To be called once the link is in the list, at its end: with three links, the texts at position 2
// are recorded.
void Form1::journalAdded()
{
    if (LinkJournal *kept = journal()) {
        const qsizetype last = m_links->size() - 1;
        journalWritten(kept->added(m_links->names().utf8At(last), m_links->urls().utf8At(last)));
    }
}

// Also called after the change, as the new texts are read back from the list.
void Form1::journalChanged(int position)
{
    if (LinkJournal *kept = journal()) {
        journalWritten(kept->changed(position, m_links->names().utf8At(position),
                                     m_links->urls().utf8At(position)));
    }
}

void Form1::journalDeleted(int position)
{
    if (LinkJournal *kept = journal())
        journalWritten(kept->deleted(position));
}

// Only the first failure can bring a message; later ones pass silently.
void Form1::journalWritten(bool written)
{
    if (written || m_journalProblemTold)
        return;
    m_journalProblemTold = true;
    // A folder that cannot be written was announced at the opening already.
    if (!m_writeProblem.place.isEmpty())
        return;
    showMessage(tr("Tovrane cannot keep the changes in %1: %2\n\nThe links added, changed or "
                   "deleted now are saved when the window closes, but a crash or power cut "
                   "before then would lose them.")
                    .arg(QDir::toNativeSeparators(m_journalPath), m_journal->problem()));
}

// A left journal that could not be moved aside never became m_journal, so it stays on disk.
void Form1::dropJournal()
{
    if (!m_journal)
        return;
    m_journal->remove();
    m_journal.reset();
}
