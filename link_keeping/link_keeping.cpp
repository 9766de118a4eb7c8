#include "link_keeping/link_keeping.h"

#include "link_store/journal_reading.h"
#include "model/link_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <future>

namespace {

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

LinkKeeping::LinkKeeping(LinkStore &store, bool keepsJournal, LinkList *links)
    : m_store(store)
    , m_ownLinks(links ? nullptr : new LinkList)
    , m_links(links ? links : m_ownLinks.get())
    , m_keepsJournal(keepsJournal)
{
}

LinkKeeping::~LinkKeeping() = default;

void LinkKeeping::load(const std::function<std::optional<LinkStore::Loaded>()> &readAhead)
{
    // Until the load says otherwise, so that one that fails part-way leaves
    // the file to be kept.
    m_keepOriginal = true;
    std::optional<LinkStore::Loaded> loaded = readAhead ? readAhead() : std::nullopt;
    if (!loaded)
        loaded = m_store.load();
    const LinkStore::LoadOutcome outcome = loaded->outcome;
    m_links->reset(std::move(loaded->names), std::move(loaded->urls));
    m_fileAsKnown = outcome.fingerprint;
    m_oddFile = outcome.kind == FileSystem::Kind::Other;
    m_keepOriginal = outcome.kind == FileSystem::Kind::Regular
        && outcome.status != LinkFileFormat::ReadStatus::Complete;
    if (!m_oddFile)
        m_writeProblem = m_store.writeProblem();
    replayJournal();
}

QString LinkKeeping::backupName(const QString &backupPath) const
{
    const QFileInfo backup(backupPath);
    if (backup.absolutePath() == QFileInfo(m_store.filePath()).absolutePath())
        return backup.fileName();
    return QDir::toNativeSeparators(backupPath);
}

QString LinkKeeping::openingNotice() const
{
    const QString file = QDir::toNativeSeparators(m_store.filePath());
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
                         .arg(file, backupName(m_store.freeBackupPath())));
    }
    if (!m_writeProblem.place.isEmpty()) {
        parts.append(
            tr("Tovrane cannot save the list in %1: %2\n\nUnless that changes before "
               "the window closes, links added or changed now cannot be kept.")
                .arg(QDir::toNativeSeparators(m_writeProblem.place), m_writeProblem.reason));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString LinkKeeping::add(const QString &name, const QString &url)
{
    m_links->append(name, url);
    LinkJournal *kept = journal();
    if (!kept)
        return QString();
    const qsizetype last = m_links->size() - 1;
    return journalWritten(kept->added(m_links->names().utf8At(last), m_links->urls().utf8At(last)));
}

QString LinkKeeping::replace(qsizetype row, const QString &name, const QString &url)
{
    m_links->replace(row, name, url);
    LinkJournal *kept = journal();
    if (!kept)
        return QString();
    return journalWritten(
        kept->changed(row, m_links->names().utf8At(row), m_links->urls().utf8At(row)));
}

QString LinkKeeping::remove(qsizetype row)
{
    m_links->remove(row);
    LinkJournal *kept = journal();
    return kept ? journalWritten(kept->deleted(row)) : QString();
}

LinkKeeping::SaveAttempt LinkKeeping::saveOnce()
{
    // Looked at in each attempt: another program may write the file while a
    // failed save waits for an answer. Telling its change means reading the
    // whole file, which goes on while the new one is written.
    std::future<bool> changedSince;
    if (m_fileAsKnown) {
        changedSince = std::async(std::launch::async | std::launch::deferred,
            [store = &m_store, known = *m_fileAsKnown] { return !store->isAsLoaded(known); });
    }
    const bool otherNames = m_store.hasOtherNames();
    bool changed = false;
    const LinkStore::SaveOutcome outcome
        = m_store.save(m_links->names(), m_links->urls(), LinkStore::OriginalChoice([&] {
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
        return {false, outcome.errorString};
    const QString file = QDir::toNativeSeparators(m_store.filePath());
    if (changed && !outcome.backupPath.isEmpty()) {
        return {true,
                tr("%1 was changed by another program while Tovrane was open. The list in "
                   "the window is saved in its place; the file as the other program left it "
                   "is kept as %2.")
                    .arg(file, backupName(outcome.backupPath))};
    }
    if (otherNames && !outcome.backupPath.isEmpty()) {
        return {true,
                tr("%1 has other names in the file system (hard links). The list is saved "
                   "under this name only; the other names keep the file as it was, which is "
                   "also kept as %2.")
                    .arg(file, backupName(outcome.backupPath))};
    }
    return {true, QString()};
}

LinkKeeping::SaveAttempt LinkKeeping::save()
{
    SaveAttempt attempt;
    try {
        attempt = saveOnce();
    } catch (const std::exception &failure) {
        attempt.notice = tr("An unexpected failure (%1).").arg(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        attempt.notice = tr("An unexpected failure.");
    }
    if (attempt.saved) {
        dropJournal();
        return attempt;
    }
    return {false,
            tr("The links could not be saved to %1: %2\n\nRetry to try again, Cancel to keep the "
               "window open, or Discard to close without saving the changes.")
                .arg(QDir::toNativeSeparators(m_store.filePath()), attempt.notice)};
}

void LinkKeeping::discard()
{
    dropJournal();
}

// A journal left by a run that did not close is made again on the list
// only when it was kept on the file as loaded now; on any other its
// positions would land on the wrong links, and it is kept aside instead.
void LinkKeeping::replayJournal()
{
    if (!m_keepsJournal || m_oddFile || !m_fileAsKnown)
        return;
    m_journalPath = LinkJournal::pathFor(m_store.replacedPath());
    const JournalReading reading = JournalReading::of(m_journalPath);
    if (!reading.found)
        return;
    if (reading.errorString.isEmpty() && reading.changes.isEmpty()) {
        QFile::remove(m_journalPath);
        return;
    }
    const int changes = int(reading.changes.size());
    if (reading.errorString.isEmpty() && reading.isOf(*m_fileAsKnown, m_store.filePath())
        && replayChanges(reading.changes, *m_links)) {
        m_journal = std::make_unique<LinkJournal>(m_journalPath, reading.wholeBytes);
        const QString file = QDir::toNativeSeparators(m_store.filePath());
        m_journalNotice = changes == 1
            ? tr("Tovrane was not closed properly last time. The change made then (%1) is back "
                 "in the list, and is saved to %2 when the window closes.")
                  .arg(countsOf(reading), file)
            : tr("Tovrane was not closed properly last time. The %1 changes made then (%2) are "
                 "back in the list, and are saved to %3 when the window closes.")
                  .arg(QString::number(changes), countsOf(reading), file);
        return;
    }
    const QString file = QDir::toNativeSeparators(m_store.filePath());
    const QString backup = FileSystem::freeBackupPath(m_journalPath);
    const QString changesThen = changes == 1 ? tr("The change made then was")
                                             : tr("The %1 changes made then were").arg(changes);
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

LinkJournal *LinkKeeping::journal()
{
    if (!m_journal && m_keepsJournal && !m_oddFile && m_fileAsKnown) {
        if (m_journalPath.isEmpty())
            m_journalPath = LinkJournal::pathFor(m_store.replacedPath());
        m_journal = std::make_unique<LinkJournal>(m_journalPath, *m_fileAsKnown, m_store.filePath());
    }
    return m_journal.get();
}

QString LinkKeeping::journalWritten(bool written)
{
    if (written || m_journalProblemTold)
        return QString();
    m_journalProblemTold = true;
    // A folder that cannot be written was told of at the opening already.
    if (!m_writeProblem.place.isEmpty())
        return QString();
    return tr("Tovrane cannot keep the changes in %1: %2\n\nThe links added, changed or "
              "deleted now are saved when the window closes, but a crash or power cut "
              "before then would lose them.")
        .arg(QDir::toNativeSeparators(m_journalPath), m_journal->problem());
}

void LinkKeeping::dropJournal()
{
    if (!m_journal)
        return;
    m_journal->remove();
    m_journal.reset();
}
