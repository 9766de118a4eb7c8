#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// Each with its line end; anything else a caller sends is not one of ours.
const QByteArray ForwardRequest = QByteArrayLiteral("forward\n");
const QByteArray ForwardDone = QByteArrayLiteral("forwarded\n");
constexpr int RetryIntervalMs = 50;
// Every question to the other copy gets at least this long, even past the
// deadline, so that the last attempt is a real one.
constexpr qint64 ShortestWaitMs = 100;

void answer(QLocalSocket *caller, const std::function<bool()> &forward)
{
    // A shorter line is no request either, and is refused at once.
    if (caller->bytesAvailable() < ForwardRequest.size() && !caller->canReadLine())
        return;
    const bool forwarded
        = caller->read(ForwardRequest.size()) == ForwardRequest && forward && forward();
    if (forwarded && caller->state() == QLocalSocket::ConnectedState)
        caller->write(ForwardDone);
    caller->disconnectFromServer();
}

bool askToComeForward(const QString &serverName, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
#ifdef Q_OS_WIN
    // Windows lets only the program the user just started bring a window to
    // the foreground; the caller hands that right on to the listener.
    ULONG listener = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &listener))
        AllowSetForegroundWindow(listener);
#endif
    socket.write(ForwardRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (socket.bytesAvailable() < ForwardDone.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.read(ForwardDone.size()) == ForwardDone;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder)
    : m_lockFilePath(QDir(folder).filePath(LockFileName))
    , m_serverName(serverNameFor(folder))
{
    // The name alone does not keep others out of a pipe.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket *caller = m_server.nextPendingConnection()) {
            QObject::connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            QObject::connect(caller, &QLocalSocket::readyRead, caller,
                [this, caller] { answer(caller, m_forward); });
        }
    });
}

void SingleInstance::release()
{
    // QLocalServer leaves the callers still connected open.
    m_server.close();
    for (QLocalSocket *caller : m_server.findChildren<QLocalSocket *>())
        caller->abort();
    if (m_lockHandle != -1)
        unlock();
    m_lockHandle = -1;
}

QString SingleInstance::serverNameFor(const QString &folder)
{
    // A folder is the same folder however it is spelled: through symbolic
    // links, with dot-dot, and on Windows in any case.
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash
        = QCryptographicHash::hash(identity(path).toUtf8(), QCryptographicHash::Sha256).toHex();
    return placeFor(QStringLiteral("tovrane-") + QString::fromLatin1(hash.left(24)));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        const Lock lock = m_lockHandle != -1 ? Lock::Taken : tryLock();
        if (lock == Lock::Unavailable)
            return Claim::Alone;
        if (lock == Lock::Taken) {
            if (m_serverName.isEmpty()) {
                qWarning("Later starts cannot reach this window: no folder of this user's own "
                         "can hold its socket");
                return Claim::First;
            }
            // Holding the lock, this copy is the only one that may listen: a
            // socket file already there was left by a copy that was killed.
            QLocalServer::removeServer(m_serverName);
            if (!m_server.listen(m_serverName))
                qWarning("Later starts cannot reach this window: %s",
                    qPrintable(m_server.errorString()));
            return Claim::First;
        }
        // With nowhere to listen, the running copy cannot be reached at all.
        if (m_serverName.isEmpty())
            return Claim::Unanswered;
        // A copy that is closing does not answer, or closes the connection.
        if (askToComeForward(
                m_serverName, QDeadlineTimer(qMax(deadline.remainingTime(), ShortestWaitMs))))
            return Claim::Forwarded;
        if (deadline.hasExpired())
            return Claim::Unanswered;
        QThread::msleep(RetryIntervalMs);
    }
}
