#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// A channel between the processes of one user on one machine: a listener
// under a name takes one line from each caller and answers it with one line.
// On Unix the name is the path of a socket file, on Windows that of a pipe.
// Lines are given and returned without their line end.
class LocalChannelListener : public QObject {
    Q_OBJECT

public:
    // Returns the reply to a request, or an empty text to close without one.
    using Answer = std::function<QByteArray(const QByteArray &request)>;

    // A caller whose request grows past `longestRequest` bytes without a
    // line end is cut off unanswered.
    LocalChannelListener(Answer answer, int longestRequest, QObject *parent = nullptr);
    ~LocalChannelListener() override;

    // Fails where something already has the name, such as the socket file
    // of a listener that was killed.
    bool listen(const QString &name);
    // Stops listening and takes the name along; callers still connected are
    // closed unanswered.
    void close();
    bool isListening() const;
    QString errorString() const;

    // Takes away what a listener that ended without close() left under the
    // name: on Unix, its socket file.
    static void removeLeftover(const QString &name);

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Sends `request` to the listener under `name` and returns its reply, or an
// empty text when no listener is there, it closes without a reply, or the
// deadline passes first.
QByteArray askLocalChannel(
    const QString &name, const QByteArray &request, std::chrono::steady_clock::time_point deadline);
