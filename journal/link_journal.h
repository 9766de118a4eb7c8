#pragma once

#include "journal/journal_format.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

struct JournalChange;

// Keeps each change to the list on disk as it is made, beside the link file,
// which stays untouched until the list is saved: a run that ends without
// saving leaves its changes to the next start. Each record is written and
// synced to disk before the call returns.
class LinkJournal {
public:
    // Beside the file a save replaces.
    static QString pathFor(const QString &replacedPath);

    // For changes to the link file as the fingerprint has it. Nothing is
    // made until the first record; a file already at path is never written
    // over.
    LinkJournal(QString path, const LinkStore::Fingerprint &startedOn);
    // Goes on at the end of a whole journal already there.
    explicit LinkJournal(QString path);

    LinkJournal(const LinkJournal &) = delete;
    LinkJournal &operator=(const LinkJournal &) = delete;

    QString path() const { return m_path; }

    // A change's record, the texts as UTF-8. Built before the change is
    // made, so that one whose record finds no memory is not made either.
    static QByteArray addedRecord(QByteArrayView name, QByteArrayView url);
    static QByteArray changedRecord(qsizetype position, QByteArrayView name, QByteArrayView url);
    static QByteArray deletedRecord(qsizetype position);
    // False, and nothing more is written, once a write or a sync has failed.
    bool append(const QByteArray &records);
    // Changes already made to the list, as one write.
    bool madeAgain(const QList<JournalChange> &changes);
    // Before a save puts that file in place: a start that finds it there
    // knows that the changes before are in it.
    bool saving(const LinkStore::Fingerprint &newFile);

    // Whether a file is there that a later start would read.
    bool isMade() const { return m_file.isOpen(); }
    // The system's reason why changes are no longer kept, since the first
    // write or sync that failed; empty while they are.
    QString problem() const { return m_problem; }

    // Removes the file, whose changes a save now holds or the user dropped;
    // nothing is written after.
    void remove();

private:
    bool open();
    bool fail(int systemError);

    const QString m_path;
    QByteArray m_opening; // written when the file is made; empty when it was there
    QFile m_file;
    qint64 m_written = 0;
    bool m_removed = false;
    QString m_problem;
};
