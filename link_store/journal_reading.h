#pragma once

#include "link_store/link_store.h"

#include <QList>
#include <QString>

// One change a journal holds.
struct JournalChange
{
    enum class Kind { Added, Changed, Deleted };
    Kind kind = Kind::Added;
    qsizetype position = -1; // of a change or deletion
    QString name;
    QString url;
};

// What a journal left by an earlier run holds: its whole records, up to
// the first one a crash cut short.
class JournalReading
{
public:
    static JournalReading of(const QString &path);

    bool found = false;
    // Its first record, which names the link file's state, is whole.
    bool named = false;
    QList<JournalChange> changes;
    // The bytes from the start that hold whole records.
    qint64 wholeBytes = 0;
    // Why a journal that is there could not be read.
    QString errorString;

    // Whether its changes were made to the file as loaded now from that
    // path: the bytes the journal names, when it came to name them, or else
    // a file of the same size and modification time.
    bool isOf(const LinkStore::Fingerprint &loaded, const QString &linkFilePath) const;

    int count(JournalChange::Kind kind) const;

private:
    int m_fileKind = -1;
    qint64 m_fileSize = -1;
    qint64 m_fileModified = 0;
    bool m_contentNamed = false;
    quint64 m_content = 0;
};

class LinkList;

// Makes the changes in order; makes none, and says so, when one of them
// names a position the list would not have by then.
bool replayChanges(const QList<JournalChange> &changes, LinkList &links);
