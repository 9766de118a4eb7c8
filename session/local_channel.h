#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QString>

#include <chrono>
#include <functional>

// A channel between the processes of one user on one machine: a listener
// under a name takes one line from each caller and answers it with one line.
// On Unix the name is the path of a socket file, on Windows that of a pipe.
// Lines are given and returned without their line end.
class LocalChannelListener {
public:
    // Returns the reply to a request, or an empty text to close without one.
    using Answer = std::function<QByteArray(const QByteArray &request)>;

    // A caller whose request grows past `longestRequest` bytes without a
    // line end is cut off unanswered.
    LocalChannelListener(Answer answer, int longestRequest);
    ~LocalChannelListener() { close(); }

    // Fails where something already has the name, such as the socket file
    // of a listener that was killed (QLocalServer::removeServer takes it).
    bool listen(const QString &name);
    // Stops listening and takes the name along; callers still connected are
    // closed unanswered.
    void close();
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void read(QLocalSocket *caller);

    const Answer m_answer;
    const int m_longestRequest;
    QLocalServer m_server;
};

// Sends `request` to the listener under `name` and returns its reply, or an
// empty text when no listener is there, it closes without a reply, or the
// deadline passes first.
QByteArray askLocalChannel(
    const QString &name, const QByteArray &request, std::chrono::steady_clock::time_point deadline);
