#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_UNIX
#include "session/socket_place.h"

#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray ForwardRequest = QByteArrayLiteral("forward");
const QByteArray ForwardDone = QByteArrayLiteral("forwarded");
constexpr int RetryIntervalMs = 50;
// Every question to the other copy gets at least this long, even past the
// deadline, so that the last attempt is a real one.
constexpr std::chrono::milliseconds ShortestWait(100);

} // namespace

const QString SingleInstance::LockFileName = QStringLiteral("Tovrane.lock");

SingleInstance::SingleInstance(const QString &folder)
    : m_lockFilePath(QDir(folder).filePath(LockFileName))
    , m_serverName(serverNameFor(folder))
    , m_lock(m_lockFilePath)
    , m_listener(
          [this](const QByteArray &request) {
              return request == ForwardRequest && m_forward && m_forward() ? ForwardDone
                                                                           : QByteArray();
          },
          static_cast<int>(ForwardRequest.size()))
{
}

QString SingleInstance::serverNameFor(const QString &folder)
{
    // A folder is the same folder however it is spelled: through symbolic
    // links, with dot-dot, and on Windows in any case.
    const QFileInfo info(folder);
    QString identity = info.canonicalFilePath();
    if (identity.isEmpty())
        identity = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_UNIX
    identity += u'\n' + QString::number(::getuid());
#else
    identity = QDir::toNativeSeparators(identity).toCaseFolded() + u'\n'
        + qEnvironmentVariable("USERNAME");
#endif
    const QByteArray hash
        = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("tovrane-") + QString::fromLatin1(hash.left(24));
#ifdef Q_OS_UNIX
    return SocketPlace::pathFor(name);
#else
    return name;
#endif
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        switch (m_lock.tryLock()) {
        case ProcessLockFile::Outcome::Taken:
            if (m_serverName.isEmpty()) {
                qWarning("Later starts cannot reach this window: no folder of this user's own "
                         "can hold its socket");
                return Claim::First;
            }
            // Holding the lock, this copy is the only one that may listen: a
            // socket file already there was left by a copy that was killed.
            QLocalServer::removeServer(m_serverName);
            if (!m_listener.listen(m_serverName))
                qWarning("Later starts cannot reach this window: %s",
                    qPrintable(m_listener.errorString()));
            return Claim::First;
        case ProcessLockFile::Outcome::Unavailable:
            return Claim::Alone;
        case ProcessLockFile::Outcome::Held:
            break;
        }
        // With nowhere to listen, the running copy cannot be reached at all.
        if (m_serverName.isEmpty())
            return Claim::Unanswered;
        // A copy that is closing does not answer, or closes the connection.
        if (askLocalChannel(
                m_serverName, ForwardRequest, std::max(deadline, Clock::now() + ShortestWait))
            == ForwardDone)
            return Claim::Forwarded;
        if (Clock::now() >= deadline)
            return Claim::Unanswered;
        QThread::msleep(RetryIntervalMs);
    }
}
