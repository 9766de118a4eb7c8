#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

// One run of the real program: a copy of it in a fresh folder of its own
// (its link file lives beside it), a recording xdg-open first on its PATH,
// started on the test's X display and found there by its process id.
class TovraneRun {
public:
    static const QString MainTitle; // "Tovrane by, Orsovin ", trailing space and all
    static const QString MessageTitle; // "Tovrane by, Orsovin"

    TovraneRun();
    ~TovraneRun();

    QString folder() const { return m_folder.path(); }
    // The runtime folder ($XDG_RUNTIME_DIR) of another run, as one user's
    // programs all have one.
    void shareRuntimeFolderOf(const TovraneRun &other) { m_runtimeFolder = other.m_runtimeFolder; }
    QString linkFilePath() const;
    void writeLinkFile(const QByteArray &bytes) const;
    // Empty when there is no file.
    QByteArray linkFile() const;
    QByteArray fileBeside(const QString &name) const;
    // The arguments of the last xdg-open call, one a line; empty before any.
    QByteArray openedArguments() const;

    // Starts the program and waits until its window is shown and painted,
    // and it or a message of the program's is the active window. scale:
    // QT_SCALE_FACTOR for the program.
    bool start(qreal scale = 1.0);
    // Only starts the program, for a run that shows no main window.
    bool launch();
    // Copies the program into a folder of this run's named by bytes that need
    // not be text, and starts it there: from inside that folder, or from a
    // folder of its own, elsewhere().
    bool launchCopyIn(const QByteArray &folderName, bool fromInside);
    QString elsewhere() const;
    quint64 window() const { return m_window; }
    qreal scale() const { return m_scale; }
    // The client area in screen coordinates.
    QRect client() const { return m_client; }

    // A point of the window as designed, in twips, on the screen.
    QPoint onScreen(QPoint twips) const;
    QRect onScreen(QRect twips) const;
    // What the window shows now, client area only.
    QImage grabClient() const;

    // A top-level window of this run other than the main window, or 0.
    quint64 messageBox() const;
    bool waitForMessageBox();
    bool waitForNoMessageBox();

    // Starts another copy of the program from the same folder, as a user
    // would while this one runs, and waits until it ends: its exit code, or
    // -1 when it did not end by itself in time.
    int startAnotherCopy();

    // Closes the window through the window manager and waits for the
    // program to end.
    bool closeAndWait();
    // Sends the program a signal, as a session's end or a kill does.
    void sendSignal(int signalNumber);
    // Waits for the program to end by itself: its exit code, or -1 when it
    // did not end in time or crashed.
    int exitCodeAtEnd();
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    // What the program printed so far.
    QString output();

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_folder;
    QString m_runtimeFolder;
    QProcess m_process;
    // A folder launchCopyIn() made, by its bytes.
    QByteArray m_copyFolder;
    quint64 m_window = 0;
    qreal m_scale = 1.0;
    QRect m_client;
};
