#pragma once

#include <QLocalServer>
#include <QString>

#include <chrono>
#include <functional>

// One running copy per folder. The first start holds a lock file in the
// folder and listens on a local socket named after the folder; a later start
// finds the lock held, asks that copy through the socket to come forward, and
// is told to end. The lock goes when this object does, or the process.
class SingleInstance {
public:
    static inline const QString LockFileName = QStringLiteral("Tovrane.lock");

    explicit SingleInstance(const QString &folder);
    ~SingleInstance() { release(); }

    enum class Claim {
        First, // this copy holds the lock and answers later starts
        Alone, // the folder cannot hold a lock: run as if no other copy ran
        Forwarded, // the copy already running came forward: end this one
        Unanswered, // another copy holds the lock but did not come forward in time
    };
    // Waits at most `patience` for a running copy that is busy, such as one
    // still saving on its way out, whose lock then becomes free.
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Takes the lock if it is free, without waiting or asking anyone, and
    // before Qt has started if need be: true when this copy now holds the
    // list, or runs alone where no lock can be had. claim() still follows.
    bool takeLock() { return m_lockHandle != -1 || tryLock() != Lock::Held; }

    // Called when a later start asks this copy, the first, to come forward;
    // returns whether it did. A copy on its way out says no, and the later
    // start then waits for the lock instead of ending.
    void setForwardHandler(std::function<bool()> handler) { m_forward = std::move(handler); }
    // Gives up the lock and the socket before this object goes, for a
    // process that the system ends without letting it return from main().
    void release();

    QString lockFilePath() const { return m_lockFilePath; }
    bool isListening() const { return m_server.isListening(); }

    // The socket's full path on Unix, the pipe's name on Windows: the same
    // for every spelling of one folder and this user, different for any other
    // folder; on Unix, in a folder no other user can reach, and empty where
    // there is none.
    static QString serverNameFor(const QString &folder);

private:
    // Per system, as are the two below. The system holds the lock for this
    // process and lets go of it however the process ends, so that a lock
    // file a killed copy left is no lock: no process number is judged. It is
    // held by another process, or unavailable where the file cannot be made
    // or opened, as in a read-only folder.
    enum class Lock { Taken, Held, Unavailable };
    Lock tryLock(); // while this copy is without the lock
    void unlock(); // while it holds it: removes the file as it lets go
    // The folder as one path, in any case on Windows, with this user.
    static QString identity(const QString &canonicalFolder);
    // Where a socket by `name` goes; empty where nowhere only this user reaches.
    static QString placeFor(const QString &name);

    QString m_lockFilePath;
    QString m_serverName;
    qintptr m_lockHandle = -1; // a descriptor on Unix, a HANDLE on Windows
    QLocalServer m_server;
    std::function<bool()> m_forward;
};
