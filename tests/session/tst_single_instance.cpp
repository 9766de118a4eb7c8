#include "session/single_instance.h"
#include "read_only_place.h"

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

using Claim = SingleInstance::Claim;

namespace {

constexpr int WaitLimitMs = 20000;

// The guard of a running copy, in a process of its own (instance_holder.cpp).
// Every wait here turns the event loop, so that a guard of this process can
// answer it.
class Holder {
public:
    Holder(const QString &folder, const QString &mode)
        : m_endFile(m_endFolder.filePath("end"))
    {
        m_process.start(INSTANCE_HOLDER, { folder, mode, m_endFile });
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

    QString claim() const { return m_claim; }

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

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void laterStartMeetsTheRunningCopy_data();
    void laterStartMeetsTheRunningCopy();
    void heldLockIsOneQLockFileKnows();
    void unreadableLockIsTakenOverOnceOld_data();
    void unreadableLockIsTakenOverOnceOld();
    void readOnlyFolderRunsAlone();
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
        QVERIFY(QFileInfo::exists(lock));
        QVERIFY(socketExists(socket));
    } else if (before == "end") {
        holder.end();
        QVERIFY(!QFileInfo::exists(lock));
        QVERIFY(!QFileInfo::exists(socket));
    }

    SingleInstance later(folder.path());
    QCOMPARE(later.claim(std::chrono::seconds(3)), expected);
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

// Copies of other versions, and the tests, judge the lock with QLockFile.
void TestSingleInstance::heldLockIsOneQLockFileKnows()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SingleInstance instance(folder.path());
    QCOMPARE(instance.claim(std::chrono::seconds(3)), Claim::First);

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QLockFile reference(elsewhere.filePath("reference.lock"));
    QVERIFY(reference.tryLock(0));
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    };
    QCOMPARE(contents(instance.lockFilePath()), contents(reference.fileName()));

    QLockFile judge(instance.lockFilePath());
    judge.setStaleLockTime(0);
    QVERIFY(!judge.tryLock(0));
    QCOMPARE(judge.error(), QLockFile::LockFailedError);
    qint64 pid = 0;
    QString host;
    QString application;
    QVERIFY(judge.getLockInfo(&pid, &host, &application));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    QVERIFY(!judge.removeStaleLockFile());
    QVERIFY(QFileInfo::exists(instance.lockFilePath()));

    instance.release();
    QVERIFY(!QFileInfo::exists(instance.lockFilePath()));
    QVERIFY(judge.tryLock(0));
}

void TestSingleInstance::unreadableLockIsTakenOverOnceOld_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("old");
    QTest::addColumn<Claim>("expected");

    // Cut short by a crash or a full disk: no live copy stands behind it.
    QTest::newRow("empty, an hour old") << QByteArray() << true << Claim::First;
    QTest::newRow("garbled, an hour old") << QByteArray("\x01\x02 12") << true << Claim::First;
    // A copy that started a moment ago may still be writing it.
    QTest::newRow("empty, just made") << QByteArray() << false << Claim::Unanswered;
}

void TestSingleInstance::unreadableLockIsTakenOverOnceOld()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, old);
    QFETCH(Claim, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString lock = folder.filePath(SingleInstance::LockFileName);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
    if (old)
        makeOld(lock);

    SingleInstance instance(folder.path());
    QCOMPARE(instance.claim(std::chrono::seconds(2)), expected);
    QCOMPARE(instance.isListening(), expected == Claim::First);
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
    QCOMPARE(instance.claim(std::chrono::seconds(3)), Claim::Alone);
    // At once, without waiting for a copy that cannot be there.
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!instance.isListening());
    QVERIFY(!QFileInfo::exists(instance.lockFilePath()));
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
    QCOMPARE(first.claim(std::chrono::seconds(3)), Claim::First);
    QVERIFY2(first.isListening(), qPrintable(first.serverName()));
    first.setForwardHandler([] { return true; });
    Holder later(folder, "answer");
    QCOMPARE(later.claim(), QString("Forwarded"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
