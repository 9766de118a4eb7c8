#pragma once

#include "journal/journal_format.h"

#include <QList>
#include <QString>

// One change a journal holds.
struct JournalChange {
    enum class Kind { Added, Changed, Deleted };
    Kind kind = Kind::Added;
    qsizetype position = -1; // of a change or deletion
    QString name;
    QString url;
};

// What a file at a journal's name holds.
class JournalReading {
public:
    static JournalReading of(const QString &path);

    enum class Found {
        Nothing, // no file there
        Empty, // a file of no bytes, as a crash right after making it leaves
        Journal, // a journal of this program's, whose first record is whole
        Other, // anything else, or a file that could not be read (errorString)
    };
    Found found = Found::Nothing;
    QString errorString;

    // The whole changes from the first, up to any that could not be read.
    QList<JournalChange> changes;
    // The changes after those: damaged, cut short, or whole but after one
    // that is not, where their positions could land on the wrong links.
    // A stretch that cannot be told apart into records counts as one.
    int unreadable = 0;

    // The changes to make on a list loaded from a file as the fingerprint
    // has it: those after the last place where the journal says the list
    // was that file. -1 when it never was.
    qsizetype firstChangeOn(const LinkStore::Fingerprint &loaded) const;

private:
    struct Known {
        JournalFormat::FileState file;
        qsizetype changesBefore;
    };
    QList<Known> m_known;
};

class LinkList;

// Makes the changes in order; makes none, and says so, when one of them
// names a position the list would not have by then.
bool replayChanges(const QList<JournalChange> &changes, LinkList &links);
