#include "session/local_channel.h"

#include <QLocalSocket>
#include <QPointer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// A server that sends more than this without a line end is not one of ours.
constexpr qint64 LongestReply = 4096;

void answerCaller(QLocalSocket *caller, const LocalAnswer &answer, int longestRequest)
{
    const qsizetype lineEnd = caller->peek(longestRequest + 1).indexOf('\n');
    if (lineEnd < 0) {
        if (caller->bytesAvailable() > longestRequest)
            caller->abort();
        return;
    }
    const QByteArray request = caller->read(lineEnd + 1).chopped(1);
    // The answer may close the server, or destroy it.
    const QPointer<QLocalSocket> alive(caller);
    const QByteArray reply = answer(request);
    if (!alive || caller->state() != QLocalSocket::ConnectedState)
        return;
    if (!reply.isEmpty())
        caller->write(reply + '\n');
    caller->disconnectFromServer();
}

} // namespace

void answerLocalCalls(QLocalServer &server, const LocalAnswer &answer, int longestRequest)
{
    // The name alone does not keep others out of a pipe.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server, &QLocalServer::newConnection, &server, [=, &server] {
        while (QLocalSocket *caller = server.nextPendingConnection()) {
            QObject::connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            QObject::connect(caller, &QLocalSocket::readyRead, caller,
                [=] { answerCaller(caller, answer, longestRequest); });
        }
    });
}

void closeLocalChannel(QLocalServer &server)
{
    server.close();
    for (QLocalSocket *caller : server.findChildren<QLocalSocket *>())
        caller->abort();
}

QByteArray askLocalChannel(const QString &name, const QByteArray &request, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {};
#ifdef Q_OS_WIN
    // Windows lets only the program the user just started bring a window to
    // the foreground; the caller hands that right on to the listener.
    ULONG listener = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &listener))
        AllowSetForegroundWindow(listener);
#endif
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return {};
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > LongestReply
            || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return {};
    }
    return socket.readLine().chopped(1);
}
