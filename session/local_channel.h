#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QString>

#include <functional>

// A channel between the processes of one user on one machine: a server under
// a name takes one line from each caller and answers it with one line. On
// Unix the name is the path of a socket file, on Windows that of a pipe.
// Lines are given and returned without their line end.

// Returns the reply to a request, or an empty text to close without one.
using LocalAnswer = std::function<QByteArray(const QByteArray &request)>;

// Has `server`, before it listens, let only this user's programs call, and
// answer each; a caller whose request grows past `longestRequest` bytes
// without a line end is cut off unanswered.
void answerLocalCalls(QLocalServer &server, const LocalAnswer &answer, int longestRequest);

// Stops listening and takes the name along; callers still connected, which
// QLocalServer leaves open, are closed unanswered.
void closeLocalChannel(QLocalServer &server);

// Sends `request` to the server under `name` and returns its reply, or an
// empty text when no server is there, it closes without a reply, or the
// deadline passes first.
QByteArray askLocalChannel(const QString &name, const QByteArray &request, QDeadlineTimer deadline);
