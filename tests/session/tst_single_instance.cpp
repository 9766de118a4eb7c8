#include "read_only_place.h"
#include "session/single_instance.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Claim = SingleInstance::Claim;

namespace {

constexpr int WaitLimitMs = 20000;
// Time enough for a copy in another process to answer on a loaded machine.
constexpr std::chrono::seconds Patience(10);
// A start that is said at once takes well under this, one that waits for
// the running copy at least the holder's patience, which is the program's.
constexpr int AtOnceMs = 5000;

#ifdef Q_OS_UNIX

// Runs the process as another user, with neither a runtime nor a temporary
// folder of its own named, as a user's programs find them after su.
void runAs(QProcess &process, int user)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.remove("TMPDIR");
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(user)) != 0
            || ::setuid(uid_t(user)) != 0)
            ::_exit(3);
    });
}

// A folder that another user can enter, with a copy of the holder that user
// can run, for the folders its copies claim: the build's own holder may lie
// where only its owner goes, as in a home folder of mode 0700.
class OtherUser {
public:
    explicit OtherUser(int user)
        : m_user(user)
    {
        // A /tmp mounted noexec, as on hardened machines, often has a
        // /var/tmp on disk beside it.
        QStringList parents { QDir::tempPath(), QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp") };
        parents.removeDuplicates();
        QStringList tried;
        for (const QString &parent : parents) {
            auto place = std::make_unique<QTemporaryDir>(parent + "/tovrane-other-user-XXXXXX");
            const QString holder = place->filePath("instance_holder");
            QString seen;
            if (!place->isValid())
                seen = place->errorString();
            else if (::chmod(QFile::encodeName(place->path()).constData(), 0711) != 0
                || !QFile::copy(INSTANCE_HOLDER, holder)
                || !QFile::setPermissions(
                    holder, QFile::permissions(holder) | QFile::ReadOther | QFile::ExeOther))
                seen = "no copy of the holder could be made there";
            else
                seen = runsThere(holder);
            if (seen.isEmpty()) {
                m_place = std::move(place);
                m_holder = holder;
                return;
            }
            tried += parent + ": " + seen;
        }
        m_why = QString("User %1 can run no copy of the holder (%2)")
                    .arg(QString::number(user), tried.join("; "));
    }

    int id() const { return m_user; }
    bool isReady() const { return m_place != nullptr; }
    QString why() const { return m_why; }
    QString holder() const { return m_holder; }
    // For QTemporaryDir: a folder in the place, to hand over to the user.
    QString newFolderTemplate() const { return m_place->filePath("folder-XXXXXX"); }

private:
    // Empty when it runs; otherwise what happened instead.
    QString runsThere(const QString &holder) const
    {
        // Without its arguments the holder only starts and ends.
        QProcess probe;
        runAs(probe, m_user);
        probe.start(holder, {});
        if (!probe.waitForFinished(WaitLimitMs))
            return probe.errorString();
        if (probe.exitStatus() != QProcess::NormalExit)
            return "the holder crashed";
        if (probe.exitCode() == 3)
            return "no process could become that user";
        if (probe.exitCode() != 2)
            return QString("the holder ended with %1").arg(probe.exitCode());
        return {};
    }

    int m_user;
    std::unique_ptr<QTemporaryDir> m_place;
    QString m_holder;
    QString m_why;
};

#else

class OtherUser;

#endif

// The guard of a running copy, in a process of its own (instance_holder.cpp).
// Every wait here turns the event loop, so that a guard of this process can
// answer it.
class Holder {
public:
    // user: another user to run as, or none.
    Holder(const QString &folder, const QString &mode, const OtherUser *user = nullptr)
        : m_endFolder(endFolderTemplate(user))
        , m_endFile(m_endFolder.filePath("end"))
    {
        QString program = INSTANCE_HOLDER;
#ifdef Q_OS_UNIX
        if (user) {
            runAs(m_process, user->id());
            ::chown(QFile::encodeName(m_endFolder.path()).constData(), uid_t(user->id()),
                gid_t(user->id()));
            program = user->holder();
        }
#endif
        m_process.start(program, { folder, mode, m_endFile });
        if (QTest::qWaitFor([&] { return m_process.canReadLine(); }, WaitLimitMs))
            m_claim = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

    // Ended normally where it can be, so that it takes its socket along.
    ~Holder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        QFile(m_endFile).open(QIODevice::WriteOnly);
        if (!m_process.waitForFinished(WaitLimitMs))
            m_process.kill();
        m_process.waitForFinished();
    }

    QString claim() const
    {
        return m_claim;
    }

    // A copy still running is given a moment to say so.
    bool wasAsked()
    {
        const int patience = m_process.state() == QProcess::NotRunning ? 0 : 2000;
        return QTest::qWaitFor(
            [&] {
                m_output += m_process.readAll();
                return m_output.contains("asked");
            },
            patience);
    }

    void kill()
    {
        m_process.kill();
        QVERIFY(m_process.waitForFinished(WaitLimitMs));
    }

    // As a window closes: the guard goes with the process.
    void end()
    {
        QFile(m_endFile).open(QIODevice::WriteOnly);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_process.state() == QProcess::NotRunning; }, WaitLimitMs));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }

private:
    static QString endFolderTemplate([[maybe_unused]] const OtherUser *user)
    {
#ifdef Q_OS_UNIX
        if (user)
            return user->newFolderTemplate();
#endif
        return QDir::tempPath() + "/holder-end-XXXXXX";
    }

    QTemporaryDir m_endFolder;
    QString m_endFile;
    QProcess m_process;
    QString m_claim;
    QByteArray m_output;
};

bool socketExists(const QString &serverName)
{
#ifdef Q_OS_UNIX
    return QFileInfo::exists(serverName);
#else
    Q_UNUSED(serverName)
    return true;
#endif
}

void makeOld(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
}

#ifdef Q_OS_UNIX

// Users that are no one on a test machine, to run as when the test runs as
// root: one for the copies of the program, one for a squatter.
constexpr int ProgramUser = 65533;
constexpr int SquatterUser = 65534;

// Where earlier versions put a folder's socket: in the temporary folder, by
// a name any local user could work out.
QString oldSocketName(const QString &folder, int user)
{
    const QByteArray identity
        = (QFileInfo(folder).canonicalFilePath() + '\n' + QString::number(user)).toUtf8();
    return "/tmp/tovrane-"
        + QString::fromLatin1(
            QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

// Waits for, and then holds, a lock that every run of this test on the
// machine takes by the same name.
class MachineWideTurn {
public:
    explicit MachineWideTurn(const char *path)
        : m_descriptor(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        int taken;
        do
            taken = m_descriptor >= 0 ? ::flock(m_descriptor, LOCK_EX) : -1;
        while (taken != 0 && errno == EINTR);
        m_held = taken == 0;
    }
    ~MachineWideTurn()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    MachineWideTurn(const MachineWideTurn &) = delete;
    MachineWideTurn &operator=(const MachineWideTurn &) = delete;

    bool isHeld() const { return m_held; }

private:
    int m_descriptor;
    bool m_held = false;
};

// Another user's program, in a process of its own, at a name a copy of the
// program might use: a listener that answers every caller with a line, or
// with nothing at all, or a folder there.
class Squatter {
public:
    enum class Kind { Answers, Silent, Folder };

    Squatter(const QString &path, Kind kind)
        : m_path(QFile::encodeName(path))
        , m_kind(kind)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            squat(ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        m_ready = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }

    ~Squatter()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_kind == Kind::Folder)
            QDir(QFile::decodeName(m_path)).removeRecursively();
        else
            ::unlink(m_path.constData());
    }

    bool isReady() const { return m_ready; }

private:
    // Only system calls from here on: this is the child of a threaded process.
    [[noreturn]] void squat(int ready)
    {
        if (::setgroups(0, nullptr) != 0 || ::setgid(SquatterUser) != 0
            || ::setuid(SquatterUser) != 0)
            ::_exit(1);
        if (m_kind == Kind::Folder) {
            if (::mkdir(m_path.constData(), 0700) != 0 || ::write(ready, "r", 1) != 1)
                ::_exit(1);
            ::_exit(0);
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.constData(), sizeof address.sun_path);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::chmod(m_path.constData(), 0777) != 0 || ::listen(server, 16) != 0
            || ::write(ready, "r", 1) != 1)
            ::_exit(1);
        for (;;) {
            const int caller = ::accept(server, nullptr, nullptr);
            if (caller < 0 || m_kind == Kind::Silent)
                continue; // held open, unanswered
            char request[64];
            [[maybe_unused]] const ssize_t got = ::read(caller, request, sizeof request);
            [[maybe_unused]] const ssize_t sent = ::write(caller, "forwarded\n", 10);
            ::close(caller);
        }
    }

    QByteArray m_path;
    Kind m_kind;
    pid_t m_pid = -1;
    bool m_ready = false;
};

#endif

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterStartMeetsTheRunningCopy_data();
    void laterStartMeetsTheRunningCopy();
    void lockFileLeftBehindIsTakenAtOnce_data();
    void lockFileLeftBehindIsTakenAtOnce();
    void squatterHoldsOffNoStart_data();
    void squatterHoldsOffNoStart();
    void leftoverAtTheSocketsNameHoldsOffNoStart_data();
    void leftoverAtTheSocketsNameHoldsOffNoStart();
    void readOnlyFolderRunsAlone();
    void lockTakenEarlyIsClaimed();
    void serverNameFollowsTheFolder_data();
    void serverNameFollowsTheFolder();
    void listensFromDeepFolders_data();
    void listensFromDeepFolders();
};

void TestSingleInstance::laterStartMeetsTheRunningCopy_data()
{
    QTest::addColumn<QString>("holderMode");
    // What happens to the running copy before the later start.
    QTest::addColumn<QString>("before");
    QTest::addColumn<Claim>("expected");
    QTest::addColumn<bool>("holderAsked");

    QTest::newRow("a live copy comes forward") << "answer"
                                               << "" << Claim::Forwarded << true;
    QTest::newRow("a live copy's lock an hour old") << "answer"
                                                    << "age" << Claim::Forwarded << true;
    QTest::newRow("a killed copy's lock and socket") << "answer"
                                                     << "kill" << Claim::First << false;
    QTest::newRow("a copy that ended") << "answer"
                                       << "end" << Claim::First << false;
    QTest::newRow("a live copy that does not come forward") << "refuse"
                                                            << "" << Claim::Unanswered << true;
    QTest::newRow("a copy on its way out") << "leave"
                                           << "" << Claim::First << true;
}

void TestSingleInstance::laterStartMeetsTheRunningCopy()
{
    QFETCH(QString, holderMode);
    QFETCH(QString, before);
    QFETCH(Claim, expected);
    QFETCH(bool, holderAsked);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lock = folder.filePath(SingleInstance::LockFileName);
    const QString socket = SingleInstance::serverNameFor(folder.path());
    Holder holder(folder.path(), holderMode);
    QCOMPARE(holder.claim(), QString("First"));
    QVERIFY(QFileInfo::exists(lock));
    QVERIFY(socketExists(socket));

    if (before == "age") {
#ifdef Q_OS_WIN
        // Windows lets no one else write a lock file its holder has open.
        QTest::qSkip("A held lock file cannot be aged here", __FILE__, __LINE__);
        return;
#endif
        makeOld(lock);
    } else if (before == "kill") {
        holder.kill();
#ifdef Q_OS_WIN
        // The system closes the killed copy's lock file, and so deletes it.
        QVERIFY(!QFileInfo::exists(lock));
#else
        QVERIFY(QFileInfo::exists(lock));
#endif
        QVERIFY(socketExists(socket));
    } else if (before == "end") {
        holder.end();
        QVERIFY(!QFileInfo::exists(lock));
        QVERIFY(!QFileInfo::exists(socket));
    }

    SingleInstance later(folder.path());
    QElapsedTimer elapsed;
    elapsed.start();
    // Waited out in full where the running copy does not come forward.
    QCOMPARE(
        later.claim(expected == Claim::Unanswered ? std::chrono::seconds(3) : Patience), expected);
    // The system let go of a killed copy's lock: nothing to wait for.
    if (before == "kill")
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(later.isListening(), expected == Claim::First);
    QCOMPARE(holder.wasAsked(), holderAsked);

    if (expected == Claim::First) {
        // And it answers the start after it in turn.
        bool asked = false;
        later.setForwardHandler([&] { return asked = true; });
        Holder next(folder.path(), "answer");
        QCOMPARE(next.claim(), QString("Forwarded"));
        QVERIFY(asked);
    }
}

void TestSingleInstance::lockFileLeftBehindIsTakenAtOnce_data()
{
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbled") << QByteArray("\x01\x02 12");
    // As a copy of an earlier version wrote it, naming a process that is
    // alive: after a restart, the number of the one now starting.
    QTest::newRow("naming a live process")
        << QByteArray::number(QCoreApplication::applicationPid()) + "\ntovrane\nhost\n\n\n";
}

void TestSingleInstance::lockFileLeftBehindIsTakenAtOnce()
{
    QFETCH(QByteArray, contents);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lock = folder.filePath(SingleInstance::LockFileName);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
    file.close();

    SingleInstance instance(folder.path());
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(instance.claim(Patience), Claim::First);
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(instance.isListening());

    // Held now, by this copy alone.
    instance.setForwardHandler([] { return true; });
    Holder later(folder.path(), "answer");
    QCOMPARE(later.claim(), QString("Forwarded"));
    instance.release();
    QVERIFY(!QFileInfo::exists(lock));
}

void TestSingleInstance::squatterHoldsOffNoStart_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Claim>("expected");

    QTest::newRow("another user's listener that answers, at the old name")
        << "old"
        << "answers" << Claim::Forwarded;
    QTest::newRow("another user's listener that never answers, at the old name")
        << "old"
        << "silent" << Claim::Forwarded;
    // No socket of this user's can be had: said at once, rather than waited
    // for or taken for an answer.
    QTest::newRow("another user's folder where this user's own would be")
        << "own folder"
        << "folder" << Claim::Unanswered;
}

void TestSingleInstance::squatterHoldsOffNoStart()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("Pipes are kept to their user by the system", __FILE__, __LINE__);
#else
    QFETCH(QString, place);
    QFETCH(QString, kind);
    QFETCH(Claim, expected);
    if (::geteuid() != 0) {
        QTest::qSkip("Only root can run as two other users", __FILE__, __LINE__);
        return;
    }

    const OtherUser programUser(ProgramUser);
    if (!programUser.isReady()) {
        QTest::qSkip(qPrintable(programUser.why()), __FILE__, __LINE__);
        return;
    }
    QTemporaryDir folder(programUser.newFolderTemplate());
    QVERIFY(folder.isValid());
    QCOMPARE(::chown(QFile::encodeName(folder.path()).constData(), ProgramUser, ProgramUser), 0);
    // That user's socket folder in /tmp is one for the whole machine: runs of
    // this test at once, as two builds' suites may be, take turns with it.
    const MachineWideTurn turn("/tmp/tovrane-single-instance-test.lock");
    QVERIFY(turn.isHeld());
    const QString ownFolder = "/tmp/tovrane-" + QString::number(ProgramUser);
    const auto cleanUp = qScopeGuard([&] { QDir(ownFolder).removeRecursively(); });
    QDir(ownFolder).removeRecursively();
    const Squatter squatter(place == "old" ? oldSocketName(folder.path(), ProgramUser) : ownFolder,
        kind == "answers"      ? Squatter::Kind::Answers
            : kind == "silent" ? Squatter::Kind::Silent
                               : Squatter::Kind::Folder);
    QVERIFY(squatter.isReady());

    Holder first(folder.path(), "answer", &programUser);
    QCOMPARE(first.claim(), QString("First"));
    QElapsedTimer elapsed;
    elapsed.start();
    Holder later(folder.path(), "answer", &programUser);
    QCOMPARE(later.claim(), QString(expected == Claim::Forwarded ? "Forwarded" : "Unanswered"));
    QVERIFY2(elapsed.elapsed() < AtOnceMs, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(first.wasAsked(), expected == Claim::Forwarded);
#endif
}

void TestSingleInstance::leftoverAtTheSocketsNameHoldsOffNoStart_data()
{
    QTest::addColumn<bool>("datagram");

    QTest::newRow("a plain file") << false;
    QTest::newRow("a socket of another kind") << true;
}

// Something of this user's own where the socket goes, such as a program
// of another kind left: the first copy takes the name over.
void TestSingleInstance::leftoverAtTheSocketsNameHoldsOffNoStart()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("Pipes leave no files", __FILE__, __LINE__);
#else
    QFETCH(bool, datagram);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray name = QFile::encodeName(SingleInstance::serverNameFor(folder.path()));
    QVERIFY(!name.isEmpty());
    const auto cleanUp = qScopeGuard([&] { ::unlink(name.constData()); });
    const int other = datagram ? ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)
                               : ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(other >= 0);
    const auto closeOther = qScopeGuard([&] { ::close(other); });
    if (datagram) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(other, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }

    Holder first(folder.path(), "answer");
    QCOMPARE(first.claim(), QString("First"));
    QElapsedTimer elapsed;
    elapsed.start();
    Holder later(folder.path(), "answer");
    QCOMPARE(later.claim(), QString("Forwarded"));
    QVERIFY2(elapsed.elapsed() < AtOnceMs, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(first.wasAsked());
#endif
}

void TestSingleInstance::readOnlyFolderRunsAlone()
{
    QTemporaryDir folder;
    QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
    const ReadOnlyPlace readOnly(folder.path());
    if (!readOnly.applied()) {
        // QSKIP's empty variadic part warns under clang.
        QTest::qSkip("No way to make a folder read-only here", __FILE__, __LINE__);
        return;
    }
    SingleInstance instance(folder.path());
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(instance.claim(Patience), Claim::Alone);
    // At once, without waiting for a copy that cannot be there.
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!instance.isListening());
    QVERIFY(!QFileInfo::exists(instance.lockFilePath()));
}

// As the program does before Qt starts, so that it may read its list meanwhile.
void TestSingleInstance::lockTakenEarlyIsClaimed()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    {
        Holder holder(folder.path(), "answer");
        QCOMPARE(holder.claim(), QString("First"));
        SingleInstance later(folder.path());
        QVERIFY(!later.takeLock());
        QCOMPARE(later.claim(Patience), Claim::Forwarded);
        QVERIFY(holder.wasAsked());
    }
    SingleInstance first(folder.path());
    QVERIFY(first.takeLock());
    QVERIFY(!first.isListening());
#ifdef Q_OS_UNIX
    // Another user able to open the lock file could hold it.
    const QFile::Permissions others
        = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QCOMPARE(QFileInfo(first.lockFilePath()).permissions() & others, QFile::Permissions());
#endif
    QCOMPARE(first.claim(Patience), Claim::First);
    QVERIFY(first.isListening());
    bool asked = false;
    first.setForwardHandler([&] { return asked = true; });
    Holder next(folder.path(), "answer");
    QCOMPARE(next.claim(), QString("Forwarded"));
    QVERIFY(asked);
}

void TestSingleInstance::serverNameFollowsTheFolder_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<bool>("sameName");

    QTest::newRow("the same path") << "list" << true;
    QTest::newRow("through a symbolic link") << "link" << true;
    QTest::newRow("with dot-dot and a trailing slash") << "list/inner/../" << true;
#ifdef Q_OS_WIN
    QTest::newRow("in other letters' case") << "LIST" << true;
#endif
    QTest::newRow("a folder inside it") << "list/inner" << false;
    QTest::newRow("a folder whose name begins alike") << "listing" << false;
}

void TestSingleInstance::serverNameFollowsTheFolder()
{
    QFETCH(QString, spelling);
    QFETCH(bool, sameName);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath("list/inner"));
    QVERIFY(dir.mkpath("listing"));
#ifdef Q_OS_WIN
    // QFile::link makes a shortcut there, which no path goes through.
    const bool throughLinks = false;
#else
    const bool throughLinks = QFile::link(dir.filePath("list"), dir.filePath("link"));
#endif
    if (spelling == "link" && !throughLinks) {
        // QSKIP's empty variadic part warns under clang.
        QTest::qSkip("No symbolic links here", __FILE__, __LINE__);
        return;
    }

    const QString name = SingleInstance::serverNameFor(dir.filePath("list"));
    QCOMPARE(SingleInstance::serverNameFor(dir.path() + '/' + spelling) == name, sameName);
}

void TestSingleInstance::listensFromDeepFolders_data()
{
    QTest::addColumn<bool>("deepFolder");
    QTest::addColumn<bool>("deepTemporaryFolder");

    // A Unix socket's path holds about a hundred bytes.
    QTest::newRow("folder 300 characters deep") << true << false;
    QTest::newRow("temporary folder 300 characters deep") << false << true;
}

void TestSingleInstance::listensFromDeepFolders()
{
    QFETCH(bool, deepFolder);
    QFETCH(bool, deepTemporaryFolder);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString deep = QDir(root.path()).filePath(QStringList(6, QString(49, 'd')).join('/'));
    QVERIFY(QDir().mkpath(deep));
    const QString folder = deepFolder ? deep : root.path();
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", temporaryFolder); });
    if (deepTemporaryFolder)
        qputenv("TMPDIR", QFile::encodeName(deep));

    SingleInstance first(folder);
    QCOMPARE(first.claim(Patience), Claim::First);
    QVERIFY2(first.isListening(), qPrintable(SingleInstance::serverNameFor(folder)));
    first.setForwardHandler([] { return true; });
    Holder later(folder, "answer");
    QCOMPARE(later.claim(), QString("Forwarded"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
