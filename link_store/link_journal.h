#pragma once

#include "link_store/link_store.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Keeps each change to the list on disk as it is made, beside the link file,
// which stays untouched until the list is saved: a run that ends without
// saving leaves its changes to the next start. Each change is written before
// the call returns, so that a crash of the program loses none; a thread of
// its own then has the system put it on disk, so that a command does not
// wait for the disk, and a power cut loses at most the last few.
class LinkJournal
{
public:
    // Beside the file a save replaces.
    static QString pathFor(const QString &replacedPath);

    // For changes to the link file as the fingerprint has it. Nothing is
    // made until the first change; the thread then reads the link file once,
    // to name its bytes in a way a later run can check.
    LinkJournal(QString path, const LinkStore::Fingerprint &startedOn,
                QString linkFilePath = QString());
    // Goes on with a journal already there whose first wholeBytes hold whole
    // records; anything after them is cut off before the next change.
    LinkJournal(QString path, qint64 wholeBytes);
    // Waits for a sync under way; the file stays.
    ~LinkJournal();

    LinkJournal(const LinkJournal &) = delete;
    LinkJournal &operator=(const LinkJournal &) = delete;

    QString path() const { return m_path; }

    // The texts as UTF-8. False, and nothing more is written, once a write
    // or a sync has failed.
    bool added(QByteArrayView name, QByteArrayView url);
    bool changed(qsizetype position, QByteArrayView name, QByteArrayView url);
    bool deleted(qsizetype position);

    // Why changes are no longer kept, since the first write or sync that
    // failed; empty while they are.
    QString problem() const;

    // Removes the file, whose changes a save now holds or the user dropped;
    // nothing is written after.
    void remove();

private:
    bool append(QByteArray &&record);
    bool write(const QByteArray &record);
    bool open();
    void failed(const QString &reason);
    void nameTheContent();
    void syncWhileAsked(int handle, bool made);
    void stopSyncing();

    const QString m_path;
    const QString m_linkFilePath;
    const LinkStore::Fingerprint m_startedOn;
    QByteArray m_firstRecord; // to write when the file is made; empty when it is there
    qint64 m_wholeBytes = 0;
    bool m_there = false; // the file has been made, or was found
    QFile m_file;

    std::thread m_thread;
    std::mutex m_writing; // the thread writes the content's record too
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    qint64 m_written = 0;
    bool m_stopping = false;
    QString m_problem;
};
