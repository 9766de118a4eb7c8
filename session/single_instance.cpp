#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

const QByteArray ForwardRequest = QByteArrayLiteral("forward");
const QByteArray ForwardDone = QByteArrayLiteral("forwarded");
constexpr int RetryIntervalMs = 50;
// Every question to the other copy gets at least this long, even past the
// deadline, so that the last attempt is a real one.
constexpr qint64 ShortestWaitMs = 100;

} // namespace

SingleInstance::SingleInstance(const QString &folder)
    : m_lockFilePath(QDir(folder).filePath(LockFileName))
    , m_serverName(serverNameFor(folder))
{
    const auto answer = [this](const QByteArray &request) {
        return request == ForwardRequest && m_forward && m_forward() ? ForwardDone : QByteArray();
    };
    answerLocalCalls(m_server, answer, int(ForwardRequest.size()));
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
        if (askLocalChannel(m_serverName, ForwardRequest,
                QDeadlineTimer(qMax(deadline.remainingTime(), ShortestWaitMs)))
            == ForwardDone)
            return Claim::Forwarded;
        if (deadline.hasExpired())
            return Claim::Unanswered;
        QThread::msleep(RetryIntervalMs);
    }
}
