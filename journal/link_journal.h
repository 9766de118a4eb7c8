#pragma once

#include "link_store/link_store.h"

#include <QFile>
#include <QList>
#include <QString>

#include <optional>

class LinkList;

// One change a journal holds.
struct JournalChange {
    // Each as its record is marked.
    enum class Kind : char { Added = 'A', Changed = 'E', Deleted = 'D' };
    Kind kind = Kind::Added;
    qsizetype position = -1; // of a change or deletion
    QString name;
    QString url;
};

// Keeps each change to the list on disk as it is made, beside the link file,
// which stays untouched until the list is saved: a run that ends without
// saving leaves its changes to the next start. Each record is written and
// synced to disk before the call returns.
class LinkJournal {
public:
    // Beside the file a save replaces.
    static QString pathFor(const QString &replacedPath);

    // For changes to the link file as the fingerprint has it: nothing is
    // made until the first record, and a file already at path is never
    // written over. Without one, goes on at the end of a whole journal
    // already there.
    explicit LinkJournal(
        const QString &path, const std::optional<LinkStore::Fingerprint> &startedOn = {});

    // Built before the change is made, so that one whose record finds no
    // memory is not made either.
    static QByteArray recordOf(const JournalChange &change);
    // False, and nothing more is written, once a write or a sync has failed.
    bool append(const QByteArray &records);
    // Changes already made to the list, as one write.
    bool madeAgain(const QList<JournalChange> &changes);
    // Before a save puts that file in place: a start that finds it there
    // knows that the changes before are in it.
    bool saving(const LinkStore::Fingerprint &newFile);

    // The system's reason why changes are no longer kept, since the first
    // write or sync that failed; empty while they are.
    QString problem() const { return m_problem; }

    // Removes the file, whose changes a save now holds or the user dropped;
    // nothing is written after.
    void remove();

private:
    QByteArray m_opening; // written when the file is made; empty when it was there
    QFile m_file;
    bool m_removed = false;
    QString m_problem;
};

// What a file at a journal's name holds for a list loaded from the file as
// the fingerprint has it.
struct JournalReading {
    static JournalReading of(const QString &path, const LinkStore::Fingerprint &loaded);

    enum class Found {
        Nothing, // no file there, or one of no bytes, as a crash right after making it leaves
        Journal, // a journal of this program's, whose first record is whole
        Other, // anything else, or a file that could not be read (errorString)
    };
    Found found = Found::Nothing;
    QString errorString;

    // Whether the journal says that the list was the loaded file, before
    // its first change or where a save put that file in place.
    bool namesTheFile = false;
    // The whole changes after the last place where it says so (from the
    // first when it never does), up to any that could not be read.
    QList<JournalChange> changes;
    // The changes after those: damaged, cut short, or whole but after one
    // that is not, where their positions could land on the wrong links.
    // A stretch that cannot be told apart into records counts as one.
    int unreadable = 0;
};

// Makes the changes in order; makes none, and says so, when one of them
// names a position the list would not have by then.
bool replayChanges(const QList<JournalChange> &changes, LinkList &links);
