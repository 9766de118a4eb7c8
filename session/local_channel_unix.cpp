/*
 * Carries one-line requests and replies between processes over Unix stream sockets, with a
 * listening side driven by the event loop and an asking side that blocks its thread, at most until
 * a deadline. listen() binds the socket file and watches it; acceptCallers() takes in waiting
 * connections, and read() gathers the bytes of each, hands the finished line to the answer, sends
 * what that returns and closes the connection. askLocalChannel() connects, sends and receives in
 * one call, and returns an empty text on failure. A socket file already under the name makes
 * listen() fail, so a leftover one must go through removeLeftover() first.
 */
#include "session/local_channel.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

// Plain Unix sockets, so that the program needs no more of Qt than its core
// for them, and loads no network libraries at start.

namespace {

using Clock = std::chrono::steady_clock;

// A listener that sends more than this without a line end is no listener.
constexpr qsizetype LongestReply = 4096;
constexpr int BusyListenerRetryMs = 10;
constexpr int AcceptPauseMs = 100;

// Owns one file descriptor, with -1 for none, and closes it when it goes. Not copyable, since two
// owners would close the same number twice, the second time perhaps after the system had given it
// to another file.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }
    bool isValid() const { return m_descriptor >= 0; }
    int release() { return std::exchange(m_descriptor, -1); }
    void reset(int descriptor = -1)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

// Fails on an empty name and on one that leaves no room for the terminating zero: with a sun_path
// of 108 bytes, a path of 107 fits and one of 108 does not. Clearing the address first supplies
// that zero, which listen() needs to use sun_path as a file name.
bool addressFor(const QString &name, sockaddr_un &address)
{
    const QByteArray path = QFile::encodeName(name);
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

const sockaddr *asGeneric(const sockaddr_un &address)
{
    return reinterpret_cast<const sockaddr *>(&address);
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Rounded up, so that 0.3 ms left makes poll() wait 1 ms instead of returning at once, and kept
// from going below 0, as a negative timeout would make it wait for ever.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<qint64>(left.count(), 0));
}

// True once the socket is ready for `events` or has failed, false when the
// deadline passes first.
bool waitFor(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry { descriptor, events, 0 };
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        // A signal starts the wait again, with only the time then left.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// For waits under a second, as the nanosecond field must stay below 1,000,000,000; 10 ms gives
// 10,000,000. A signal may end it early, which only brings the next connection attempt forward.
void pause(int milliseconds)
{
    const timespec interval { 0, milliseconds * 1000L * 1000L };
    ::nanosleep(&interval, nullptr);
}

struct Caller {
    explicit Caller(int descriptor)
        : socket(descriptor)
        , notifier(descriptor, QSocketNotifier::Read)
    {
    }

    // Declared before the notifier and so destroyed after it: the descriptor is closed only once
    // the notifier has stopped watching it.
    Descriptor socket;
    QSocketNotifier notifier;
    QByteArray received;
};

} // namespace

class LocalChannelListener::Private {
public:
    Private(Answer answer, int longestRequest)
        : answer(std::move(answer))
        , longestRequest(longestRequest)
    {
    }

    void acceptCallers();
    void read(Caller *caller);
    std::unique_ptr<Caller> take(Caller *caller);
    void close();

    const Answer answer;
    const int longestRequest;
    Descriptor server;
    std::unique_ptr<QSocketNotifier> serverNotifier;
    QString path;
    // The socket file as made, so that closing removes no file put in its
    // place by someone else.
    dev_t device = 0;
    ino_t inode = 0;
    QString error;
    std::vector<std::unique_ptr<Caller>> callers;
};

// Empties the queue of waiting callers until accept4() reports EAGAIN. A caller that gave up while
// queued (ECONNABORTED) is passed over.
void LocalChannelListener::Private::acceptCallers()
{
    for (;;) {
        const int descriptor
            = ::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors, say: the caller stays queued, and asking
            // again at once would only spin.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                serverNotifier->setEnabled(false);
                QSocketNotifier *notifier = serverNotifier.get();
                // With the notifier as its context, the timer does nothing if close() has
                // destroyed the notifier in the meantime.
                QTimer::singleShot(
                    AcceptPauseMs, notifier, [notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        callers.push_back(std::make_unique<Caller>(descriptor));
        // This pointer stays good while the list grows, since the vector moves only the owning
        // pointers, not the callers.
        Caller *caller = callers.back().get();
        QObject::connect(&caller->notifier, &QSocketNotifier::activated, &caller->notifier,
            [this, caller] { read(caller); });
    }
}

// The caller must be in the list, as it is when its own notifier calls read(). Letting go of the
// result closes the connection.
std::unique_ptr<Caller> LocalChannelListener::Private::take(Caller *caller)
{
    const auto found = std::find_if(callers.begin(), callers.end(),
        [caller](const std::unique_ptr<Caller> &held) { return held.get() == caller; });
    std::unique_ptr<Caller> taken = std::move(*found);
    callers.erase(found);
    return taken;
}

// Runs whenever bytes arrive, perhaps with only part of the line; what has come so far waits in
// `received` for the next call.
void LocalChannelListener::Private::read(Caller *caller)
{
    char buffer[256];
    for (;;) {
        const qsizetype end = caller->received.indexOf('\n');
        if (end >= 0 || caller->received.size() > longestRequest)
            break;
        const ssize_t count = ::recv(caller->socket.get(), buffer, sizeof buffer, 0);
        if (count > 0) {
            caller->received.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The caller went away, or its connection failed, before its line ended.
        take(caller);
        return;
    }

    // Out of the list before answering: the answer may close this listener,
    // or destroy it.
    const std::unique_ptr<Caller> held = take(caller);
    const qsizetype end = held->received.indexOf('\n');
    // The limit leaves out the line end: with a longestRequest of 10, a line end at index 10 is
    // answered, while one at 11, or 11 bytes without one, closes the connection.
    if (end < 0 || end > longestRequest)
        return;
    // A copy, because the answer may destroy the listener and with it the function being run. From
    // here on only locals are used.
    const Answer answerNow = answer;
    QByteArray reply = answerNow(held->received.left(end));
    if (reply.isEmpty())
        return;
    reply.append('\n');
    // A few bytes into a socket that has room for far more; a caller gone by
    // now gets nothing, and the failed write no SIGPIPE.
    [[maybe_unused]] const ssize_t written = ::send(held->socket.get(), reply.constData(),
        static_cast<size_t>(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Callers are dropped even when nothing is listening. The server's notifier goes before the
// descriptor it watches is closed.
void LocalChannelListener::Private::close()
{
    callers.clear();
    if (!server.isValid())
        return;
    serverNotifier.reset();
    server.reset();
    struct stat status;
    const QByteArray file = QFile::encodeName(path);
    if (::lstat(file.constData(), &status) == 0 && status.st_dev == device
        && status.st_ino == inode)
        ::unlink(file.constData());
}

LocalChannelListener::LocalChannelListener(Answer answer, int longestRequest, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(std::move(answer), longestRequest))
{
}

LocalChannelListener::~LocalChannelListener()
{
    // Destroying the members alone would close the socket but leave its file behind.
    d->close();
}

bool LocalChannelListener::listen(const QString &name)
{
    d->close();
    sockaddr_un address;
    if (!addressFor(name, address)) {
        d->error = tr("%1 is too long for a socket's name").arg(name);
        return false;
    }
    Descriptor server(newSocket());
    if (!server.isValid()) {
        d->error = qt_error_string(errno);
        return false;
    }
    // This makes the socket file, and fails if the name is already in use. That file is someone
    // else's, so it stays; once bind() has succeeded, a later failure removes the file again.
    if (::bind(server.get(), asGeneric(address), sizeof address) != 0) {
        d->error = tr("%1: %2").arg(name, qt_error_string(errno));
        return false;
    }
    struct stat status;
    if (::listen(server.get(), SOMAXCONN) != 0 || ::stat(address.sun_path, &status) != 0) {
        d->error = tr("%1: %2").arg(name, qt_error_string(errno));
        ::unlink(address.sun_path);
        return false;
    }
    d->path = name;
    d->device = status.st_dev;
    d->inode = status.st_ino;
    // Handed over only after the steps that can fail: on the returns above, the local owner closes
    // the socket and isListening() stays false.
    d->server.reset(server.release());
    d->serverNotifier = std::make_unique<QSocketNotifier>(d->server.get(), QSocketNotifier::Read);
    connect(
        d->serverNotifier.get(), &QSocketNotifier::activated, this, [this] { d->acceptCallers(); });
    d->error.clear();
    return true;
}

void LocalChannelListener::close()
{
    d->close();
}

bool LocalChannelListener::isListening() const
{
    return d->server.isValid();
}

QString LocalChannelListener::errorString() const
{
    return d->error;
}

// Does not ask whether anyone still listens on the file, so the caller must know that no one does:
// a live listener would go on under a name that no longer leads to it.
void LocalChannelListener::removeLeftover(const QString &name)
{
    ::unlink(QFile::encodeName(name).constData());
}

QByteArray askLocalChannel(
    const QString &name, const QByteArray &request, std::chrono::steady_clock::time_point deadline)
{
    sockaddr_un address;
    if (!addressFor(name, address))
        return {};
    const Descriptor socket(newSocket());
    if (!socket.isValid())
        return {};
    // A listener whose queue of callers is full takes more once it has
    // accepted some.
    while (::connect(socket.get(), asGeneric(address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        // EAGAIN is the full queue; other errors, such as a missing file or a refused connection,
        // end the call without waiting for the deadline.
        if (errno != EAGAIN || Clock::now() >= deadline)
            return {};
        pause(std::min(BusyListenerRetryMs, millisecondsLeft(deadline)));
    }

    // The request must hold no line end of its own, as the listener answers only the text before
    // the first.
    const QByteArray line = request + '\n';
    const char *unsent = line.constData();
    size_t left = static_cast<size_t>(line.size());
    while (left > 0) {
        // May take only part of the line, so the rest is sent in further rounds, after a wait for
        // room when the buffer is full.
        const ssize_t count = ::send(socket.get(), unsent, left, MSG_NOSIGNAL);
        if (count >= 0) {
            unsent += count;
            left -= static_cast<size_t>(count);
        } else if (errno != EINTR
            && (errno != EAGAIN || !waitFor(socket.get(), POLLOUT, deadline))) {
            return {};
        }
    }

    QByteArray reply;
    char buffer[256];
    for (;;) {
        const ssize_t count = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (count > 0) {
            reply.append(buffer, count);
            const qsizetype end = reply.indexOf('\n');
            if (end >= 0)
                return reply.left(end);
            // Checked after the search for a line end, so the limit is not exact: with 4096 bytes
            // held, a further 256 that end the line still make a reply.
            if (reply.size() > LongestReply)
                return {};
        } else if (count == 0
            || (errno != EINTR && (errno != EAGAIN || !waitFor(socket.get(), POLLIN, deadline)))) {
            return {};
        }
    }
}
