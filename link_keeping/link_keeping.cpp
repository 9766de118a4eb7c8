#include "link_keeping/link_keeping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <future>
#include <utility>

namespace {

QString countsOf(const QList<JournalChange> &changes)
{
    QStringList counts;
    const auto count = [&](JournalChange::Kind kind, const QString &done) {
        const auto number = std::count_if(changes.cbegin(), changes.cend(),
            [kind](const JournalChange &change) { return change.kind == kind; });
        if (number != 0)
            counts.append(QStringLiteral("%1 %2").arg(number).arg(done));
    };
    count(JournalChange::Kind::Added, QStringLiteral("added"));
    count(JournalChange::Kind::Changed, QStringLiteral("changed"));
    count(JournalChange::Kind::Deleted, QStringLiteral("deleted"));
    return counts.join(QStringLiteral(", "));
}

bool sameBytes(const QString &onePath, const QString &otherPath)
{
    QFile one(onePath);
    QFile other(otherPath);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly)
        || one.size() != other.size())
        return false;
    for (;;) {
        const QByteArray bytes = one.read(256 * 1024);
        if (bytes != other.read(256 * 1024))
            return false;
        if (bytes.isEmpty())
            return one.atEnd() && other.atEnd();
    }
}

} // namespace

LinkKeeping::LinkKeeping(LinkStore &store, bool keepsJournal, LinkList *links, QString unheldLock)
    : m_store(store)
    , m_ownLinks(links ? nullptr : new LinkList)
    , m_links(links ? links : m_ownLinks.get())
    , m_keepsJournal(keepsJournal)
    , m_unheldLock(std::move(unheldLock))
{
}

void LinkKeeping::load(const std::function<std::optional<LinkStore::Loaded>()> &readAhead)
{
    m_journalPath = LinkJournal::pathFor(m_store.replacedPath());
    std::optional<LinkStore::Loaded> loaded = readAhead ? readAhead() : std::nullopt;
    if (!loaded)
        loaded = m_store.load();
    m_links->reset(std::move(loaded->names), std::move(loaded->urls));
    m_fileAsKnown = loaded->fingerprint;
    m_readStatus = loaded->status;
    // Neither read nor replaced: nothing is kept beside it.
    if (m_fileAsKnown->kind == FileSystem::Kind::Other) {
        m_keepsJournal = false;
        return;
    }
    m_writeProblem = FileSystem::writeProblem(m_store.replacedPath());
    if (!m_unheldLock.isEmpty() && m_writeProblem.place.isEmpty()) {
        m_notices.append(
            tr("Tovrane cannot open %1, which keeps a second Tovrane off the same list, so it "
               "keeps no journal: the links added, changed or deleted now are kept only until "
               "the window closes, and a crash before then would lose them.")
                .arg(QDir::toNativeSeparators(m_unheldLock)));
    }
    // Another copy, one without the lock, may be saving now.
    const bool alone = m_keepsJournal && m_unheldLock.isEmpty();
    const bool journalLeft = QFile::exists(m_journalPath);
    replayJournal();
    if (!alone)
        return;
    // The new file of a save cut short holds the list as it was being saved,
    // whose changes the journal kept until the save was done: with a journal
    // left, or with the file's own bytes, it holds nothing that is not kept.
    for (const QString &leftover : m_store.leftoverNewFiles()) {
        if ((journalLeft || sameBytes(leftover, m_store.replacedPath())) && QFile::remove(leftover))
            continue;
        m_notices.append(
            tr("%1 is left from a save of the list that was cut short, and may hold links that "
               "%2 lacks; it is left where it is.")
                .arg(backupName(leftover), QDir::toNativeSeparators(m_store.filePath())));
    }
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
    QStringList parts = m_notices;
    if (m_fileAsKnown && m_fileAsKnown->kind == FileSystem::Kind::Other) {
        parts.append(tr("%1 is not a regular file, so Tovrane neither reads the list from it nor "
                        "replaces it. The list cannot be kept there: links added now cannot be "
                        "saved unless a regular file takes its place.")
                         .arg(file));
    } else if (m_readStatus != LinkFileFormat::ReadStatus::Complete) {
        const QString read = m_readStatus == LinkFileFormat::ReadStatus::FromUtf16
            ? tr("%1 is in UTF-16. Tovrane read all of it, and saves the list in its usual form; "
                 "the file as it was is kept as %2.")
            : m_readStatus == LinkFileFormat::ReadStatus::Utf8NotDoubleByte
            ? tr("%1 reads both as UTF-8 and in the system's code page. Tovrane read it as UTF-8, "
                 "and saves the list in its usual form; the file as it was is kept as %2.")
            : tr("Not all of %1 could be read. The list shows the links that could be read; when "
                 "Tovrane saves the list, the file as it was is kept as %2.");
        parts.append(
            read.arg(file, backupName(FileSystem::freeBackupPath(m_store.replacedPath()))));
    }
    if (!m_writeProblem.place.isEmpty()) {
        parts.append(
            tr("Tovrane cannot save the list in %1: %2\n\nUnless that changes before "
               "the window closes, links added or changed now cannot be kept.")
                .arg(QDir::toNativeSeparators(m_writeProblem.place), m_writeProblem.reason));
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Each change's record is built before the change is made: should it find
// no memory, as a long text's may, neither the list nor the journal changes.
template <typename Make> QString LinkKeeping::keep(const JournalChange &change, const Make &make)
{
    if (!m_journal && m_keepsJournal && m_fileAsKnown)
        m_journal = std::make_unique<LinkJournal>(m_journalPath, *m_fileAsKnown);
    // One taken over without the lock is only removed once saved.
    const bool journaled = m_journal && m_keepsJournal;
    QByteArray record;
    if (journaled) {
        recording();
        record = LinkJournal::recordOf(change);
    }
    make();
    m_changed = true;
    // Told once; a folder that cannot be written was told of at the opening.
    if (!journaled || m_journal->append(record) || std::exchange(m_journalProblemTold, true)
        || !m_writeProblem.place.isEmpty())
        return QString();
    return tr("Tovrane cannot keep the changes in %1: %2\n\nThe links added, changed or "
              "deleted now are saved when the window closes, but a crash or power cut "
              "before then would lose them.")
        .arg(QDir::toNativeSeparators(m_journalPath), m_journal->problem());
}

QString LinkKeeping::add(const QString &name, const QString &url)
{
    return keep({ JournalChange::Kind::Added, -1, name, url }, [&] { m_links->append(name, url); });
}

QString LinkKeeping::replace(qsizetype row, const QString &name, const QString &url)
{
    return keep({ JournalChange::Kind::Changed, row, name, url },
        [&] { m_links->replace(row, name, url); });
}

QString LinkKeeping::remove(qsizetype row)
{
    return keep({ JournalChange::Kind::Deleted, row, {}, {} }, [&] { m_links->remove(row); });
}

LinkKeeping::SaveAttempt LinkKeeping::saveOnce()
{
    // Looked at in each attempt: another program may write the file while a
    // failed save waits for an answer. Telling its change means reading the
    // whole file, which goes on while the new one is written.
    std::future<bool> changedSince = std::async(std::launch::async | std::launch::deferred,
        [this, known = m_fileAsKnown] { return known && !m_store.isAsLoaded(*known); });
    const bool otherNames = FileSystem::hasOtherNames(m_store.filePath());
    bool changed = false;
    const LinkStore::SaveOutcome outcome = m_store.save(m_links->names(), m_links->urls(),
        LinkStore::OriginalChoice([&](const LinkStore::Fingerprint &newFile) {
            // A start that finds this file in place knows the journal's
            // changes are in it. Should the record fail, that start keeps
            // the journal aside instead.
            if (m_journal && m_keepsJournal)
                m_journal->saving(newFile);
            changed = changedSince.get();
            return m_readStatus != LinkFileFormat::ReadStatus::Complete || changed || otherNames
                ? LinkStore::Original::KeepAsBackup
                : LinkStore::Original::Replace;
        }));
    // Once the new file is in place, a retry must neither keep it as the
    // original nor take it for another program's. The journal stays until
    // the save is on disk.
    if (outcome.newFile) {
        m_readStatus = LinkFileFormat::ReadStatus::Complete;
        m_fileAsKnown = outcome.newFile;
    }
    if (!outcome.saved)
        return { false, outcome.errorString };
    if (outcome.backupPath.isEmpty() || !(changed || otherNames))
        return { true, QString() };
    const QString kept = changed
        ? tr("%1 was changed by another program while Tovrane was open. The list in the window "
             "is saved in its place; the file as the other program left it is kept as %2.")
        : tr("%1 has other names in the file system (hard links). The list is saved under this "
             "name only; the other names keep the file as it was, which is also kept as %2.");
    return { true,
        kept.arg(QDir::toNativeSeparators(m_store.filePath()), backupName(outcome.backupPath)) };
}

LinkKeeping::SaveAttempt LinkKeeping::save()
{
    SaveAttempt attempt;
    try {
        attempt = saveOnce();
    } catch (const std::exception &failure) {
        attempt.notice
            = tr("An unexpected failure (%1).").arg(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        attempt.notice = tr("An unexpected failure.");
    }
    if (attempt.saved) {
        m_changed = false;
        discard();
        return attempt;
    }
    // The file, or its absence, holds all the window does: nothing is lost,
    // and there is nothing to ask.
    if (!m_changed)
        return { true, QString() };
    return { false,
        tr("The links could not be saved to %1: %2\n\nRetry to try again, Cancel to keep the "
           "window open, or Discard to close without saving the changes.")
            .arg(QDir::toNativeSeparators(m_store.filePath()), attempt.notice) };
}

// A journal left by a run that did not close is made again on the list
// from the place where it says the list was the file as loaded now; on any
// other its positions would land on the wrong links. What is not made
// again is kept aside, never removed.
void LinkKeeping::replayJournal()
{
    const JournalReading reading = JournalReading::of(m_journalPath, *m_fileAsKnown);
    const QString file = QDir::toNativeSeparators(m_store.filePath());
    const QString journalFile = backupName(m_journalPath);
    const QString keptOnlyNow = tr("Until it is moved away, the links added, changed or deleted "
                                   "now are kept only until the window closes.");
    // The name it is kept under: journalFile when it could not be moved.
    const auto keepAside = [&] {
        const QString backup = FileSystem::freeBackupPath(m_journalPath);
        const bool moved = QFile::rename(m_journalPath, backup);
        // A journal made now would need its name.
        m_keepsJournal = m_keepsJournal && moved;
        return backupName(moved ? backup : m_journalPath);
    };
    const auto setAside = [&] {
        const QString keptAs = keepAside();
        return keptAs == journalFile ? tr("left where it is. %1").arg(keptOnlyNow)
                                     : tr("kept as %1.").arg(keptAs);
    };
    if (reading.found == JournalReading::Found::Other) {
        const QString notRead = reading.errorString.isEmpty()
            ? tr("%1 is not a journal of changes that Tovrane can read, so none of the changes "
                 "it may hold could be made again.")
                  .arg(journalFile)
            : tr("%1 could not be read (%2), so none of the changes it may hold could be made "
                 "again.")
                  .arg(journalFile, reading.errorString);
        m_notices.append(tr("%1 It is %2").arg(notRead, setAside()));
        return;
    }
    const QList<JournalChange> &changes = reading.changes;
    // None there; or one made by a run that ended before it wrote to it; or
    // one whose changes are in the file, where a save put it in place and
    // the run ended before the journal went.
    if (changes.isEmpty() && reading.unreadable == 0) {
        if (m_keepsJournal)
            QFile::remove(m_journalPath);
        else if (reading.found == JournalReading::Found::Journal)
            m_journal = std::make_unique<LinkJournal>(m_journalPath);
        return;
    }
    if (!reading.namesTheFile || !replayChanges(changes, *m_links)) {
        const int count = int(changes.size()) + reading.unreadable;
        const QString keptAs = keepAside();
        const QString changesThen = count == 1
            ? tr("The change made then is not made again, so that it does not land on the wrong "
                 "link; it is kept in %1.")
                  .arg(keptAs)
            : tr("The %1 changes made then are not made again, so that they do not land on the "
                 "wrong links; they are kept in %2.")
                  .arg(QString::number(count), keptAs);
        m_notices.append(tr("Tovrane was not closed properly last time, and %1 no longer holds "
                            "the list it had then. %2")
                             .arg(file, changesThen)
            + (keptAs == journalFile ? QStringLiteral(" ") + keptOnlyNow : QString()));
        return;
    }
    if (!changes.isEmpty())
        m_changed = true;
    const bool one = changes.size() == 1;
    const bool saveable = m_writeProblem.place.isEmpty();
    const QString saved = one
        ? (saveable ? tr("is saved to %1 when the window closes").arg(file)
                    : tr("stays in %1 until the list can be saved").arg(journalFile))
        : (saveable ? tr("are saved to %1 when the window closes").arg(file)
                    : tr("stay in %1 until the list can be saved").arg(journalFile));
    QString back;
    if (changes.isEmpty()) {
        back = tr("Tovrane was not closed properly last time.");
    } else if (one) {
        back = tr("Tovrane was not closed properly last time. The change made then (%1) is back "
                  "in the list, and %2.")
                   .arg(countsOf(changes), saved);
    } else {
        back = tr("Tovrane was not closed properly last time. The %1 changes made then (%2) are "
                  "back in the list, and %3.")
                   .arg(QString::number(changes.size()), countsOf(changes), saved);
    }
    if (reading.unreadable == 0) {
        m_journal = std::make_unique<LinkJournal>(m_journalPath);
    } else {
        const QString more = changes.isEmpty() ? QString() : tr("more ");
        const QString lost = reading.unreadable == 1
            ? tr("1 %1change could not be read back from the journal").arg(more)
            : tr("%1 %2changes could not be read back from the journal")
                  .arg(QString::number(reading.unreadable), more);
        back += QStringLiteral(" ") + tr("%1, which is %2").arg(lost, setAside());
        // Set aside, it is made afresh, on the file as it is, so that the
        // damage is not read again.
        if (m_keepsJournal) {
            m_journal = std::make_unique<LinkJournal>(m_journalPath, *m_fileAsKnown);
            if (!changes.isEmpty() && !m_journal->madeAgain(changes)) {
                m_journalProblemTold = true;
                back += QStringLiteral(" ")
                    + tr("They cannot be kept in a new journal (%1): until the window closes, a "
                         "crash would lose them.")
                          .arg(m_journal->problem());
            }
        }
    }
    m_notices.append(back);
}

void LinkKeeping::discard()
{
    if (m_journal)
        m_journal->remove();
    m_journal.reset();
}
