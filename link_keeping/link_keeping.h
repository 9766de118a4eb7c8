#pragma once

#include "journal/link_journal.h"
#include "link_store/link_store.h"
#include "model/link_list.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>

// Keeps the links of one link file: loads them, keeps each change in the
// journal as it is made, saves them, and decides what to do about another
// program's change to the file. It shows nothing: it says what the user is
// to hear, and the window shows it.
class LinkKeeping {
    Q_DECLARE_TR_FUNCTIONS(LinkKeeping)

public:
    // On links of its own when none are given. Without a journal, the lock
    // that could not be held, to tell the user so.
    LinkKeeping(LinkStore &store, bool keepsJournal, LinkList *links = nullptr,
        QString unheldLock = QString());
    virtual ~LinkKeeping() = default;

    LinkList &links() { return *m_links; }

    // Loads the file, as read ahead when that yields it, and makes again
    // the changes that a run which did not close left in the journal.
    void load(const std::function<std::optional<LinkStore::Loaded>()> &readAhead = {});
    // What the user is to hear as the window opens; empty when nothing.
    QString openingNotice() const;

    // Each changes the links and keeps the change in the journal, and says
    // what the user is to hear, empty when nothing. A change that fails
    // throws, leaving the links as they were.
    QString add(const QString &name, const QString &url);
    QString replace(qsizetype row, const QString &name, const QString &url);
    QString remove(qsizetype row);

    struct SaveAttempt {
        // Or not, but nothing was changed since the file was read, and
        // closing loses nothing.
        bool saved = false;
        // For the user: once saved, what became of the file as it was, when
        // that is more than a replacement; else the question of what to do.
        QString notice;
    };
    // A failure of any kind is a save that failed, never one that is
    // taken for done.
    SaveAttempt save();
    // The journal goes: the file holds its changes, or the user closes
    // without them.
    void discard();

protected:
    // Called before each change's journal record is built, so that a test
    // can make it fail.
    virtual void recording() { }

private:
    // Makes the change, kept in the journal as it has it.
    template <typename Make> QString keep(const JournalChange &change, const Make &make);
    // Not saved, the notice is why.
    SaveAttempt saveOnce();
    QString backupName(const QString &backupPath) const;
    void replayJournal();

    LinkStore &m_store;
    std::unique_ptr<LinkList> m_ownLinks;
    LinkList *m_links;
    bool m_keepsJournal;
    QString m_unheldLock;
    // Of the file in place. Any but Complete, the file could not be read
    // whole or is saved in another form, and its first replacement keeps it;
    // so until a load says otherwise, for one that fails part-way.
    LinkFileFormat::ReadStatus m_readStatus = LinkFileFormat::ReadStatus::Unreadable;
    // The file as this run read it, or as it last saved it; none when the
    // load failed before it could tell.
    std::optional<LinkStore::Fingerprint> m_fileAsKnown;
    // Added, changed or deleted since the file was read or last saved, or
    // made again from the journal.
    bool m_changed = false;
    FileSystem::WriteProblem m_writeProblem;
    QString m_journalPath;
    // Made at the first change, or taken over from a run that did not close:
    // without the journal kept, only to be removed once the list is saved.
    std::unique_ptr<LinkJournal> m_journal;
    // What the user is to hear of the journal and of a save cut short.
    QStringList m_notices;
    bool m_journalProblemTold = false;
};
