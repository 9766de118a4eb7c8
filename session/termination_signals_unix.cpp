#include "session/termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Caught[] = { SIGTERM, SIGHUP, SIGINT };
struct sigaction previous[std::size(Caught)];

// The handler's only way out; a signal handler cannot reach the object. Made
// once and never closed: a handler still running on another thread as the
// object goes must not write into a descriptor that has been reused since.
std::atomic<int> writeEnd { -1 };
int readEnd = -1;
static_assert(std::atomic<int>::is_always_lock_free);

// The last of the bytes waiting in the pipe, or 0 when there are none.
int drainPipe()
{
    unsigned char bytes[64];
    int last = 0;
    ssize_t count;
    while ((count = ::read(readEnd, bytes, sizeof bytes)) > 0)
        last = bytes[count - 1];
    return last;
}

extern "C" void onSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a wake-up; this byte is not needed.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    int ends[2];
    if (readEnd < 0 && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd = ends[0];
        writeEnd.store(ends[1]);
    }
    if (readEnd < 0) {
        qWarning("Closing on a signal is not available: %s", qPrintable(qt_error_string(errno)));
        return;
    }
    // What came for an earlier object is not for this one.
    drainPipe();
    connect(new QSocketNotifier(readEnd, QSocketNotifier::Read, this), &QSocketNotifier::activated,
        this, [this] {
            if (const int last = drainPipe())
                Q_EMIT received(last);
        });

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
    // Without its pipe, this object caught nothing.
    for (size_t i = 0; readEnd >= 0 && i < std::size(Caught); ++i)
        sigaction(Caught[i], &previous[i], nullptr);
}
