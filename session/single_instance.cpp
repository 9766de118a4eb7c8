#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray ForwardRequest = QByteArrayLiteral("forward");
const QByteArray ForwardDone = QByteArrayLiteral("forwarded");
constexpr int RetryIntervalMs = 50;
// A copy writes its lock within microseconds of making it; a lock that
// still names no process after this long was cut short by a crash or a full
// disk, and no live copy stands behind it.
constexpr qint64 UnreadableLockLimitMs = 5000;
// Every question to the other copy gets at least this long, even past the
// deadline, so that the last attempt is a real one.
constexpr std::chrono::milliseconds ShortestWait(100);

// A folder is the same folder however it is spelled: through symbolic links,
// with dot-dot, and on Windows in any case.
QString folderIdentity(const QString &folder)
{
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    path = QDir::toNativeSeparators(path).toCaseFolded();
#endif
    return path;
}

QString userIdentity()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

#ifdef Q_OS_UNIX
// A socket's path has to fit into sockaddr_un, about a hundred bytes; a
// temporary folder deep down the tree would not leave room for it.
QString socketFolderFor(const QString &name)
{
    constexpr auto room = sizeof(sockaddr_un::sun_path);
    for (const QString &folder : { QDir::tempPath(), QStringLiteral("/tmp") }) {
        const QString path = QDir(folder).filePath(name);
        if (static_cast<size_t>(QFile::encodeName(path).size()) < room)
            return folder;
    }
    return QStringLiteral("/tmp");
}
#endif

} // namespace

const QString SingleInstance::LockFileName = QStringLiteral("Tovrane.lock");

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_lockFilePath(QDir(folder).filePath(LockFileName))
    , m_serverName(serverNameFor(folder))
    , m_newLock(m_lockFilePath)
    , m_lock(m_lockFilePath)
    , m_listener([this](const QByteArray &request) { return answer(request); },
          static_cast<int>(ForwardRequest.size()))
{
    // A lock is held for as long as the window is open, hours on end; only
    // a lock whose process is gone is stale.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    m_listener.close();
    m_newLock.unlock();
    m_lock.unlock();
}

QString SingleInstance::serverNameFor(const QString &folder)
{
    const QByteArray identity = (folderIdentity(folder) + u'\n' + userIdentity()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex();
    const QString name = QStringLiteral("tovrane-") + QString::fromLatin1(hash.left(24));
#ifdef Q_OS_UNIX
    return QDir(socketFolderFor(name)).filePath(name);
#else
    return name;
#endif
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience)
{
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        if (takeLock()) {
            listen();
            return Claim::First;
        }
        if (m_lock.error() != QLockFile::LockFailedError)
            return Claim::Alone;
        if (isAbandoned())
            m_lock.removeStaleLockFile();
        else if (askRunningCopy(deadline))
            return Claim::Forwarded;
        if (Clock::now() >= deadline)
            return Claim::Unanswered;
        QThread::msleep(RetryIntervalMs);
    }
}

bool SingleInstance::takeLock()
{
    return m_newLock.tryLock() || m_lock.tryLock(0);
}

QString SingleInstance::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application))
        return tr("the lock names no process");
    return tr("process %1 on %2").arg(pid).arg(host);
}

bool SingleInstance::isAbandoned() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime modified = QFileInfo(m_lockFilePath).lastModified();
    return modified.isValid()
        && qAbs(modified.msecsTo(QDateTime::currentDateTime())) > UnreadableLockLimitMs;
}

bool SingleInstance::askRunningCopy(Clock::time_point deadline) const
{
#ifdef Q_OS_WIN
    // Windows lets only the program the user just started, this one, bring
    // a window to the foreground; it hands that right on to the first copy.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.getLockInfo(&pid, &host, &application))
        AllowSetForegroundWindow(static_cast<DWORD>(pid));
#endif
    // A copy that is closing does not answer, or closes the connection.
    return askLocalChannel(
               m_serverName, ForwardRequest, std::max(deadline, Clock::now() + ShortestWait))
        == ForwardDone;
}

void SingleInstance::listen()
{
    // Holding the lock, this copy is the only one that may listen: a socket
    // file already there was left by a copy that was killed.
    LocalChannelListener::removeLeftover(m_serverName);
    if (!m_listener.listen(m_serverName))
        qWarning("Later starts cannot reach this window: %s", qPrintable(m_listener.errorString()));
}

QByteArray SingleInstance::answer(const QByteArray &request)
{
    if (request == ForwardRequest && m_forward && m_forward())
        return ForwardDone;
    return {};
}
