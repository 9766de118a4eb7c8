#include "session/local_channel.h"

#include <QLocalServer>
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

#ifdef Q_OS_WIN
// Windows lets only the program the user just started bring a window to the
// foreground; the caller hands that right on to the listener.
void letListenerComeForward(const QLocalSocket &socket)
{
    ULONG listener = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &listener))
        AllowSetForegroundWindow(listener);
}
#endif

} // namespace

class LocalChannelListener::Private {
public:
    Private(Answer answer, int longestRequest)
        : answer(std::move(answer))
        , longestRequest(longestRequest)
    {
        // Only this user's programs may call: the name alone does not
        // keep others out of a pipe.
        server.setSocketOptions(QLocalServer::UserAccessOption);
    }

    void read(QLocalSocket *caller);

    const Answer answer;
    const int longestRequest;
    QLocalServer server;
};

void LocalChannelListener::Private::read(QLocalSocket *caller)
{
    if (!caller->canReadLine()) {
        if (caller->bytesAvailable() > longestRequest)
            caller->abort();
        return;
    }
    QByteArray request = caller->readLine();
    request.chop(1);
    if (request.size() > longestRequest) {
        caller->abort();
        return;
    }
    // The answer may close this listener, or destroy it.
    const QPointer<QLocalSocket> alive(caller);
    const Answer answerNow = answer;
    const QByteArray reply = answerNow(request);
    if (!alive || caller->state() != QLocalSocket::ConnectedState)
        return;
    if (!reply.isEmpty())
        caller->write(reply + '\n');
    caller->disconnectFromServer();
}

LocalChannelListener::LocalChannelListener(Answer answer, int longestRequest, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(std::move(answer), longestRequest))
{
    connect(&d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *caller = d->server.nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, this, [this, caller] { d->read(caller); });
        }
    });
}

LocalChannelListener::~LocalChannelListener()
{
    close();
}

bool LocalChannelListener::listen(const QString &name)
{
    close();
    return d->server.listen(name);
}

void LocalChannelListener::close()
{
    d->server.close();
    // The server leaves the connections it accepted open.
    for (QLocalSocket *caller : d->server.findChildren<QLocalSocket *>())
        caller->abort();
}

bool LocalChannelListener::isListening() const
{
    return d->server.isListening();
}

QString LocalChannelListener::errorString() const
{
    return d->server.errorString();
}

void LocalChannelListener::removeLeftover(const QString &name)
{
    QLocalServer::removeServer(name);
}

QByteArray askLocalChannel(
    const QString &name, const QByteArray &request, std::chrono::steady_clock::time_point deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(millisecondsLeft(deadline)))
        return {};
#ifdef Q_OS_WIN
    letListenerComeForward(socket);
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
