// Starts a program, times it until its window is shown on the X display and
// answering, asks the window to close the way a window manager's close box
// does, and times it until the window is gone from the screen and until the
// process is gone. Prints one line:
//   shown_ms=... answering_ms=... gone_ms=... close_ms=... max_rss_kib=... exit_status=...
// Start-up counts from just before the program is started; closing from just
// before the close request is sent.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto StepTimeout = std::chrono::seconds(60);
constexpr long PingCookie = 0x70696e67;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Windows vanish while being looked at; the calls that then fail are harmless.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

struct Atoms
{
    explicit Atoms(Display *display)
        : wmPid(XInternAtom(display, "_NET_WM_PID", False))
        , wmProtocols(XInternAtom(display, "WM_PROTOCOLS", False))
        , wmDeleteWindow(XInternAtom(display, "WM_DELETE_WINDOW", False))
        , wmPing(XInternAtom(display, "_NET_WM_PING", False))
    {
    }

    Atom wmPid;
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom wmPing;
};

std::optional<long> windowPid(Display *display, const Atoms &atoms, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, atoms.wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &remaining, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<long> pid;
    if (type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<long *>(data);
    XFree(data);
    return pid;
}

bool isViewable(Display *display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void sendProtocol(Display *display, const Atoms &atoms, Window window, Atom protocol, long second,
                  long third)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Waits for the next X event until the deadline; false when it passes.
bool nextEvent(Display *display, XEvent &event, Clock::time_point deadline)
{
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// Waits for the child to end until the deadline, noting when the window is
// unmapped or destroyed on the way; false when the deadline passes.
bool waitForExit(Display *display, Window window, pid_t child, int &status, rusage &usage,
                 Clock::time_point deadline, std::optional<Clock::time_point> &gone)
{
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (handle < 0)
        return false;
    bool ended = false;
    while (!ended) {
        XEvent event;
        while (XPending(display)) {
            XNextEvent(display, &event);
            const bool away = (event.type == UnmapNotify && event.xunmap.window == window)
                || (event.type == DestroyNotify && event.xdestroywindow.window == window);
            if (away && !gone)
                gone = Clock::now();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd waits[2] = {{handle, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        if (poll(waits, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        ended = (waits[0].revents & POLLIN) != 0;
    }
    close(handle);
    if (!ended)
        return false;
    // Events that arrived with the end: a window can go only with its process.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return wait4(child, &status, 0, &usage) == child;
}

int fail(pid_t child, const char *what)
{
    std::fprintf(stderr, "window_timing: %s\n", what);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return fail(0, "cannot open the X display");
    XSetErrorHandler(ignoreXErrors);
    const Atoms atoms(display);
    const Window root = DefaultRootWindow(display);
    // New top-level windows and maps show up here, and so do ping replies.
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    XSync(display, False);

    const Clock::time_point started = Clock::now();
    pid_t child = 0;
    if (const int error = posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ)) {
        std::fprintf(stderr, "window_timing: cannot start %s: %s\n", argv[1], std::strerror(error));
        return 1;
    }

    // The window is shown once it is viewable, that is mapped along with the
    // frame a window manager puts around it.
    std::set<Window> candidates;
    Window shownWindow = None;
    Clock::time_point shown;
    Clock::time_point answering;
    const Clock::time_point startDeadline = started + StepTimeout;
    XEvent event;
    bool answered = false;
    while (!answered) {
        if (!nextEvent(display, event, startDeadline))
            return fail(child, "the window was not shown in time");
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            candidates.insert(event.xcreatewindow.window);
            XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
        }
        if (event.type == MapNotify && shownWindow == None) {
            for (const Window window : candidates) {
                if (windowPid(display, atoms, window) == child && isViewable(display, window)) {
                    shown = Clock::now();
                    shownWindow = window;
                    sendProtocol(display, atoms, window, atoms.wmPing, PingCookie, static_cast<long>(window));
                    break;
                }
            }
        }
        if (event.type == ClientMessage && event.xclient.window == root
            && static_cast<Atom>(event.xclient.data.l[0]) == atoms.wmPing
            && event.xclient.data.l[1] == PingCookie) {
            answering = Clock::now();
            answered = true;
        }
    }

    const Clock::time_point closing = Clock::now();
    sendProtocol(display, atoms, shownWindow, atoms.wmDeleteWindow, CurrentTime, 0);
    int status = 0;
    rusage usage{};
    std::optional<Clock::time_point> gone;
    if (!waitForExit(display, shownWindow, child, status, usage, closing + StepTimeout, gone))
        return fail(child, "the program did not end in time after its window was closed");
    const Clock::time_point ended = Clock::now();
    XCloseDisplay(display);

    std::printf("shown_ms=%.3f answering_ms=%.3f gone_ms=%.3f close_ms=%.3f max_rss_kib=%ld "
                "exit_status=%d\n",
                millisecondsBetween(started, shown), millisecondsBetween(started, answering),
                millisecondsBetween(closing, gone.value_or(ended)), millisecondsBetween(closing, ended),
                usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
