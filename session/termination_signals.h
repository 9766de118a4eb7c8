#pragma once

#include <QObject>

// Turns the signals that end a session on Unix, SIGTERM and SIGHUP (logout,
// shutdown, a terminal closed) and SIGINT (Ctrl+C in its terminal), into a
// Qt signal delivered by the event loop, so that the program can close as its
// window's close box does. A signal that was ignored when this was made, as
// under nohup, stays ignored. One at a time; elsewhere than on Unix it never
// emits.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
#ifdef Q_OS_UNIX
    TerminationSignals();
    ~TerminationSignals() override;
#endif

Q_SIGNALS:
    // Once for every wake-up of the event loop, however many signals came:
    // the last of them.
    void received(int signalNumber);
};
