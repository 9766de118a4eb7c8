/*
 * Turns SIGTERM and SIGHUP into the Qt signal received() by way of a pipe. The handler writes the
 * signal's number into it, a socket notifier wakes the event loop, and drain() empties the pipe
 * and emits. The write end and the former actions are shared by the whole process, so two objects
 * must not overlap. Elsewhere than on Unix nothing is caught.
 */
#include "session/termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

constexpr int Caught[] = { SIGTERM, SIGHUP };

// The handler's only way out; a signal handler cannot reach the object.
std::atomic<int> writeEnd { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous[std::size(Caught)];

extern "C" void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a wake-up; this byte is not needed.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Non-blocking, so that a full pipe cannot hang the handler and drain() stops at an empty one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Closing on a signal is not available: %s", qPrintable(qt_error_string(errno)));
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Caught); ++i) {
        sigaction(Caught[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(Caught[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0)
        return;
    // The former actions go back first, so that no new signal runs the handler once the pipe is
    // closed.
    for (size_t i = 0; i < std::size(Caught); ++i)
        sigaction(Caught[i], &previous[i], nullptr);
    writeEnd.store(-1);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::drain()
{
    unsigned char bytes[64];
    int last = 0;
    ssize_t count;
    // Of the waiting bytes 15 and 1, SIGTERM and then SIGHUP, only the 1 is kept.
    while ((count = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[count - 1];
    if (last != 0)
        Q_EMIT received(last);
}

#else

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::drain() { }

#endif
