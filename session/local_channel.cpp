#include "session/local_channel.h"

#include <QLocalSocket>
#include <QPointer>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A listener that sends more than this without a line end is no listener.
constexpr qint64 LongestReply = 4096;

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<qint64>(left.count(), 0));
}

} // namespace

LocalChannelListener::LocalChannelListener(Answer answer, int longestRequest)
    : m_answer(std::move(answer))
    , m_longestRequest(longestRequest)
{
    // Only this user's programs may call: the name alone does not keep
    // others out of a pipe.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket *caller = m_server.nextPendingConnection()) {
            QObject::connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            QObject::connect(
                caller, &QLocalSocket::readyRead, caller, [this, caller] { read(caller); });
        }
    });
}

void LocalChannelListener::read(QLocalSocket *caller)
{
    if (!caller->canReadLine()) {
        if (caller->bytesAvailable() > m_longestRequest)
            caller->abort();
        return;
    }
    QByteArray request = caller->readLine();
    request.chop(1);
    if (request.size() > m_longestRequest) {
        caller->abort();
        return;
    }
    // The answer may close this listener, or destroy it.
    const QPointer<QLocalSocket> alive(caller);
    const Answer answerNow = m_answer;
    const QByteArray reply = answerNow(request);
    if (!alive || caller->state() != QLocalSocket::ConnectedState)
        return;
    if (!reply.isEmpty())
        caller->write(reply + '\n');
    caller->disconnectFromServer();
}

bool LocalChannelListener::listen(const QString &name)
{
    close();
    return m_server.listen(name);
}

void LocalChannelListener::close()
{
    m_server.close();
    // The server leaves the connections it accepted open.
    for (QLocalSocket *caller : m_server.findChildren<QLocalSocket *>())
        caller->abort();
}

QByteArray askLocalChannel(
    const QString &name, const QByteArray &request, std::chrono::steady_clock::time_point deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(millisecondsLeft(deadline)))
        return {};
#ifdef Q_OS_WIN
    // Windows lets only the program the user just started bring a window to
    // the foreground; the caller hands that right on to the listener.
    ULONG listener = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &listener))
        AllowSetForegroundWindow(listener);
#endif
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(millisecondsLeft(deadline)))
        return {};
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > LongestReply
            || !socket.waitForReadyRead(millisecondsLeft(deadline)))
            return {};
    }
    QByteArray reply = socket.readLine();
    reply.chop(1);
    return reply;
}
