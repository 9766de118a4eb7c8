/*
 * Runs the program from a temporary folder and lets a test see and drive it from outside. The
 * constructor lays out a copy of the program, a runtime folder, and an xdg-open that records its
 * arguments and opens nothing. start() launches that copy, finds its main window by process id and
 * title, and waits until it is painted; onScreen(), grabClient() and closeAndWait() rest on the
 * window and geometry found there. launchCopyIn() starts a further copy by way of a shell and
 * looks for no window. The destructor ends the process before the folders go.
 */
#include "tovrane_run.h"

#include "desktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// The two titles differ only in the last space, and start() compares the title in full, so a
// window titled MessageTitle is not taken for the main one.
const QString TovraneRun::MainTitle = QStringLiteral("Tovrane by, Orsovin ");
const QString TovraneRun::MessageTitle = QStringLiteral("Tovrane by, Orsovin");

namespace {

const QString ProgramName = QStringLiteral("tovrane");
const QString RecordedName = QStringLiteral("opened.txt");
constexpr int EndLimitMs = 5000;

// Writes its arguments, one a line, to the given file; the rename makes the
// file appear complete or not at all.
QByteArray recordingXdgOpen(const QString &record)
{
    // arg() fills in every %1 and leaves printf's %s alone.
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s\\n' \"$@\" > '%1.part'\n"
                          "mv '%1.part' '%1'\n")
        .arg(record)
        .toUtf8();
}

// A spot of bare window background, below the credit line's text.
const QPoint BackgroundSpot(5000, 4500);
const QColor DarkBlue(0, 0, 192);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TovraneRun::TovraneRun()
{
    const QDir folder(m_folder.path());
    const QString program = folder.filePath(ProgramName);
    if (!QFile::copy(QStringLiteral(TOVRANE_BINARY), program))
        qWarning("cannot copy the program into %s", qPrintable(folder.path()));
    folder.mkpath(QStringLiteral("bin"));
    m_runtimeFolder = folder.filePath(QStringLiteral("runtime"));
    folder.mkpath(m_runtimeFolder);
    // Open to the user alone, as SocketPlace::pathFor() passes over a runtime folder that gives
    // others any rights.
    QFile::setPermissions(m_runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString xdgOpen = folder.filePath(QStringLiteral("bin/xdg-open"));
    writeFile(xdgOpen, recordingXdgOpen(folder.filePath(RecordedName)));
    QFile::setPermissions(xdgOpen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TovraneRun::~TovraneRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Ended as a session ends, the program takes its socket along;
        // killed, it would leave it in the runtime folder.
        m_process.terminate();
        if (!m_process.waitForFinished(EndLimitMs)) {
            m_process.kill();
            m_process.waitForFinished(Desktop::WaitLimitMs);
        }
    }
    // QTemporaryDir removes by names as text, and would leave a folder whose
    // name is not text behind, with the program's copy in it.
    if (DIR *folder = m_copyFolder.isEmpty() ? nullptr : ::opendir(m_copyFolder.constData())) {
        // The entries . and .. come up as well; unlink() fails on folders, so they are passed
        // over.
        while (const dirent *entry = ::readdir(folder))
            ::unlink((m_copyFolder + '/' + entry->d_name).constData());
        ::closedir(folder);
        ::rmdir(m_copyFolder.constData());
    }
}

QString TovraneRun::linkFilePath() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("Tovrane.txt"));
}

void TovraneRun::writeLinkFile(const QByteArray &bytes) const
{
    if (!writeFile(linkFilePath(), bytes))
        qWarning("cannot write %s", qPrintable(linkFilePath()));
}

QByteArray TovraneRun::linkFile() const
{
    return readFile(linkFilePath());
}

QByteArray TovraneRun::fileBeside(const QString &name) const
{
    return readFile(QDir(m_folder.path()).filePath(name));
}

QByteArray TovraneRun::openedArguments() const
{
    return readFile(QDir(m_folder.path()).filePath(RecordedName));
}

QProcessEnvironment TovraneRun::environment() const
{
    const QDir folder(m_folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Put first, so that the recording xdg-open is found before the system's.
    environment.insert(QStringLiteral("PATH"),
        folder.filePath(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(m_scale));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeFolder);
    return environment;
}

bool TovraneRun::launch()
{
    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(QDir::tempPath());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // As a shell starts a program in the foreground, whatever this test was
    // started by: Ctrl+C reaches it.
    m_process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    m_process.start(QDir(m_folder.path()).filePath(ProgramName), {});
    return m_process.waitForStarted(Desktop::WaitLimitMs);
}

QString TovraneRun::elsewhere() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("elsewhere"));
}

// Runs a copy from a new folder whose name is raw bytes and need not be valid text; it fails if
// the folder exists. With fromInside the shell enters that folder and starts ./tovrane, otherwise
// it starts the full path from elsewhere(). True means only that the shell has started.
bool TovraneRun::launchCopyIn(const QByteArray &folderName, bool fromInside)
{
    QFile source(QDir(m_folder.path()).filePath(ProgramName));
    if (!source.open(QIODevice::ReadOnly) || !QDir().mkpath(elsewhere()))
        return false;
    const QByteArray program = source.readAll();
    const QByteArray folder = QFile::encodeName(m_folder.path()) + '/' + folderName;
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    // Noted as soon as it is made, so that the destructor clears it even if a later step fails,
    // and never empties a folder that was there before.
    m_copyFolder = folder;
    const int copy
        = ::open((folder + "/tovrane").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (copy < 0)
        return false;
    const bool copied
        = ::write(copy, program.constData(), size_t(program.size())) == program.size();
    // Closed before the start, as Linux refuses to run a file still open for writing.
    if (::close(copy) != 0 || !copied)
        return false;

    // QProcess takes names as text; the shell makes the bytes of escapes.
    QString escaped;
    // Every byte becomes \0 and three octal digits: a slash, 47, gives \0057.
    for (const char byte : folder)
        escaped += QStringLiteral("\\0%1").arg(uchar(byte), 3, 8, QLatin1Char('0'));
    // exec puts the program in the shell's place, so m_process has the program's own process id
    // and signals reach it.
    const QString command = fromInside
        ? QStringLiteral("cd \"$(printf '%b' \"$1\")\" && exec ./tovrane")
        : QStringLiteral("exec \"$(printf '%b' \"$1\")/tovrane\"");
    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(elsewhere());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), command, QStringLiteral("sh"), escaped });
    return m_process.waitForStarted(Desktop::WaitLimitMs);
}

bool TovraneRun::start(qreal scale)
{
    m_scale = scale;
    if (!launch())
        return false;

    const qint64 pid = m_process.processId();
    const bool shown = Desktop::waitFor([&] {
        for (const Desktop::TopLevel &window : Desktop::topLevels()) {
            if (window.pid == pid && window.title == MainTitle) {
                m_window = window.id;
                return true;
            }
        }
        return false;
    });
    if (!shown)
        return false;
    // A listed window may not be painted yet. The geometry is read again at each try, as the
    // window manager may still move the window, and the spot must show the background: at scale 1,
    // 5000 by 4500 twips is pixel 333, 300 of the client area.
    return Desktop::waitFor([&] {
        m_client = Desktop::clientGeometry(m_window);
        const quint64 active = Desktop::activeWindow();
        return (active == m_window || active == messageBox())
            && QColor(grabClient().pixel(onScreen(BackgroundSpot) - m_client.topLeft()))
            == DarkBlue;
    });
}

QPoint TovraneRun::onScreen(QPoint twips) const
{
    // 15 twips make a pixel; the scale factor makes device pixels of those.
    return m_client.topLeft()
        + QPoint(qRound(twips.x() * m_scale / 15), qRound(twips.y() * m_scale / 15));
}

QRect TovraneRun::onScreen(QRect twips) const
{
    // The corners are rounded, not the size, so that adjoining areas meet without a gap. A QRect
    // made of two points includes the second, hence the -1: 150 by 300 twips from 0, 0 at scale 1
    // give 10 by 20 pixels.
    return QRect(onScreen(twips.topLeft()),
        onScreen(twips.topLeft() + QPoint(twips.width(), twips.height())))
        .adjusted(0, 0, -1, -1);
}

QImage TovraneRun::grabClient() const
{
    return Desktop::grab(m_client);
}

// Takes any window of the program's other than the main one for the message box; 0 if there is
// none.
quint64 TovraneRun::messageBox() const
{
    const qint64 pid = m_process.processId();
    for (const Desktop::TopLevel &window : Desktop::topLevels()) {
        if (window.pid == pid && window.id != m_window)
            return window.id;
    }
    return 0;
}

bool TovraneRun::waitForMessageBox()
{
    return Desktop::waitFor([&] { return messageBox() != 0; });
}

bool TovraneRun::waitForNoMessageBox()
{
    return Desktop::waitFor([&] { return messageBox() == 0; });
}

// Runs the same program file with the same runtime folder and waits for its end. Gives its exit
// code, or -1 if it crashed or had to be killed.
int TovraneRun::startAnotherCopy()
{
    QProcess another;
    another.setProcessEnvironment(environment());
    another.setWorkingDirectory(QDir::tempPath());
    another.setProcessChannelMode(QProcess::ForwardedChannels);
    another.start(QDir(m_folder.path()).filePath(ProgramName), {});
    if (!another.waitForFinished(Desktop::WaitLimitMs)) {
        another.kill();
        another.waitForFinished(Desktop::WaitLimitMs);
        return -1;
    }
    return another.exitStatus() == QProcess::NormalExit ? another.exitCode() : -1;
}

bool TovraneRun::closeAndWait()
{
    Desktop::closeWindow(m_window);
    return exitCodeAtEnd() == 0;
}

void TovraneRun::sendSignal(int signalNumber)
{
    // Never to process 0, this test's whole process group.
    const pid_t pid = static_cast<pid_t>(m_process.processId());
    if (pid <= 0 || ::kill(pid, signalNumber) != 0)
        qWarning("cannot send signal %d to the program", signalNumber);
}

int TovraneRun::exitCodeAtEnd()
{
    // waitForFinished() is false for a process already known to have ended, so the exit code is to
    // be asked for once.
    if (!m_process.waitForFinished(Desktop::WaitLimitMs)
        || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

QString TovraneRun::output()
{
    // Takes what has come since the last call, standard error included, as the channels are
    // merged.
    return QString::fromLocal8Bit(m_process.readAll());
}
