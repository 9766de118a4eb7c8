/*
 * Checks a question and answer between processes over a local socket or pipe: askLocalChannel() on
 * the caller's side, answerLocalCalls() on the listener's. The listener lives on the test's thread
 * and answers while the event loop turns; the caller blocks on a thread of its own inside Asking.
 * Whether a test turns the loop or blocks it therefore decides whether the caller is heard. Time
 * is measured as well, to tell a prompt refusal from a deadline run out.
 */
#include "session/local_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// Longer than Patience, so a caller that waits out its whole deadline still finishes and is caught
// by the check of its elapsed time.
constexpr int WaitLimitMs = 30000;
// Long enough that a caller left waiting for it shows.
constexpr auto Patience = 20s;
constexpr int LongestRequest = 16;

// On Unix the name is the path of a socket file that goes with the temporary folder. Elsewhere it
// is a plain name, made different for each test by the folder's own name.
QString channelName(const QTemporaryDir &folder)
{
#ifdef Q_OS_UNIX
    return folder.filePath("channel");
#else
    return "tovrane-test-" + QFileInfo(folder.path()).fileName();
#endif
}

// A question on a thread of its own, so that a listener on this thread can
// answer it while the test turns the event loop.
class Asking {
public:
    // Name, request and patience are copied into the thread's function, since the arguments may be
    // gone while it runs.
    Asking(const QString &name, const QByteArray &request,
        std::chrono::milliseconds patience = Patience)
        : m_thread(QThread::create([this, name, request, patience] {
            QElapsedTimer elapsed;
            elapsed.start();
            m_reply = askLocalChannel(name, request, std::chrono::steady_clock::now() + patience);
            m_elapsedMs = elapsed.elapsed();
        }))
    {
        // Started in the body, when all members are set: m_reply and m_elapsedMs are declared
        // after m_thread, and a thread started earlier could have its results overwritten by their
        // initial values.
        m_thread->start();
    }
    // The thread writes into this object, so it must end first; destroying a running QThread would
    // also abort the program.
    ~Asking() { m_thread->wait(); }

    bool isFinished() const { return m_thread->isFinished(); }
    // Without the event loop, so that nothing of this thread answers.
    bool waitUntilFinished() { return m_thread->wait(WaitLimitMs); }
    // Written by the other thread without a lock, so to be read only once the thread has finished.
    // The same holds for elapsedMs().
    QByteArray reply() const { return m_reply; }
    qint64 elapsedMs() const { return m_elapsedMs; }

private:
    std::unique_ptr<QThread> m_thread;
    QByteArray m_reply;
    qint64 m_elapsedMs = -1;
};

} // namespace

class TestLocalChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestMeetsItsReply_data();
    void requestMeetsItsReply();
    void silentListenerMeetsTheDeadline_data();
    void silentListenerMeetsTheDeadline();
    void leftoverOfAKilledListenerIsRemovedByTheNext();
    void nameTooLongForASocketIsRefused();
};

void TestLocalChannel::requestMeetsItsReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("answered") << QByteArray("forward") << QByteArray("forwarded") << true
                              << QByteArray("forwarded");
    // An empty answer is a refusal. The caller gets empty bytes, just as when its request is cut
    // off, so "heard" tells the two apart on the listener's side.
    QTest::newRow("refused") << QByteArray("forward") << QByteArray() << true << QByteArray();
    QTest::newRow("as long as allowed")
        << QByteArray(LongestRequest, 'r') << QByteArray("yes") << true << QByteArray("yes");
    // 17 bytes against a limit of 16: the handler must not be called at all, not even with the
    // first 16.
    QTest::newRow("a byte too long, cut off")
        << QByteArray(LongestRequest + 1, 'r') << QByteArray("yes") << false << QByteArray();
    QTest::newRow("a megabyte long, cut off")
        << QByteArray(1 << 20, 'r') << QByteArray("yes") << false << QByteArray();
}

void TestLocalChannel::requestMeetsItsReply()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, heard);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Filled by the handler on this thread while the event loop turns, so it needs no lock.
    QList<QByteArray> requests;
    QLocalServer listener;
    answerLocalCalls(
        listener,
        [&](const QByteArray &received) {
            requests.append(received);
            return answer;
        },
        LongestRequest);
    QVERIFY2(listener.listen(channelName(folder)), qPrintable(listener.errorString()));
    QVERIFY(listener.isListening());

    Asking asking(channelName(folder), request);
    // Turns the event loop while it waits, without which the listener could not answer.
    QTRY_VERIFY_WITH_TIMEOUT(asking.isFinished(), WaitLimitMs);
    QCOMPARE(asking.reply(), expected);
    // A refusal or a cut-off is told at once, not by the deadline.
    QVERIFY2(asking.elapsedMs() < 10000, qPrintable(QString::number(asking.elapsedMs())));
    QCOMPARE(requests, heard ? QList<QByteArray> { request } : QList<QByteArray> {});

    // Each call is answered on its own.
    Asking next(channelName(folder), "again");
    QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), WaitLimitMs);
    QCOMPARE(next.reply(), answer);
    QCOMPARE(requests.last(), QByteArray("again"));
}

void TestLocalChannel::silentListenerMeetsTheDeadline_data()
{
    QTest::addColumn<bool>("takesTheCall");

    // As a copy that is stopped, or busy with something else, would.
    QTest::newRow("never takes the call") << false;
    QTest::newRow("answers after the caller gave up") << true;
}

void TestLocalChannel::silentListenerMeetsTheDeadline()
{
    QFETCH(bool, takesTheCall);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::unique_ptr<Asking> asking;
    bool gaveUpFirst = false;
    QLocalServer listener;
    answerLocalCalls(
        listener,
        [&](const QByteArray &) {
            // Holds the listener's thread until the caller's has ended, so the reply is sure to
            // come too late. The later caller is not held up, because asking is empty by then.
            if (takesTheCall && asking && !asking->isFinished())
                gaveUpFirst = asking->waitUntilFinished();
            return QByteArray("late");
        },
        LongestRequest);
    QVERIFY2(listener.listen(channelName(folder)), qPrintable(listener.errorString()));

    constexpr auto deadline = 500ms;
    asking = std::make_unique<Asking>(channelName(folder), "forward", deadline);
    // To have the call taken the event loop must turn; for a listener that never takes it, this
    // thread blocks instead.
    if (takesTheCall)
        QTRY_VERIFY_WITH_TIMEOUT(asking->isFinished(), WaitLimitMs);
    else
        QVERIFY(asking->waitUntilFinished());
    QCOMPARE(gaveUpFirst, takesTheCall);
    QCOMPARE(asking->reply(), QByteArray());
    // At least the 500 ms granted, so it did not give up early, and well short of the 20 s other
    // callers have.
    QVERIFY2(asking->elapsedMs() >= deadline.count() && asking->elapsedMs() < 5000,
        qPrintable(QString::number(asking->elapsedMs())));

    // The reply to a caller that is gone neither ends this process nor
    // stops the listener.
    asking.reset();
    Asking next(channelName(folder), "forward");
    QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), WaitLimitMs);
    QCOMPARE(next.reply(), QByteArray("late"));
}

void TestLocalChannel::leftoverOfAKilledListenerIsRemovedByTheNext()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("A pipe goes with the process that made it", __FILE__, __LINE__);
#else
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = channelName(folder);
    // What a killed listener leaves behind: its socket file, and no one
    // listening on it.
    {
        // Made with bare system calls because QLocalServer removes its socket file when it closes,
        // while close() on a plain socket leaves the file behind.
        const int killed = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(killed >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path);
        QCOMPARE(::bind(killed, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(killed, 4), 0);
        ::close(killed);
    }
    QVERIFY(QFileInfo::exists(name));

    Asking unheard(name, "forward");
    QTRY_VERIFY_WITH_TIMEOUT(unheard.isFinished(), WaitLimitMs);
    QCOMPARE(unheard.reply(), QByteArray());
    // Connecting to a socket no one listens on is refused at once, so the caller must not sit out
    // its 20 s.
    QVERIFY2(unheard.elapsedMs() < 10000, qPrintable(QString::number(unheard.elapsedMs())));

    QLocalServer listener;
    answerLocalCalls(
        listener, [](const QByteArray &) { return QByteArray("here"); }, LongestRequest);
    // The leftover file still holds the name, and listen() would fail with the address in use.
    QLocalServer::removeServer(name);
    QVERIFY2(listener.listen(name), qPrintable(listener.errorString()));
    Asking heard(name, "forward");
    QTRY_VERIFY_WITH_TIMEOUT(heard.isFinished(), WaitLimitMs);
    QCOMPARE(heard.reply(), QByteArray("here"));

    // A proper close takes the socket file away too, so the next listener finds no leftover.
    closeLocalChannel(listener);
    QVERIFY(!listener.isListening());
    QVERIFY(!QFileInfo::exists(name));
#endif
}

void TestLocalChannel::nameTooLongForASocketIsRefused()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("Only Unix sockets have short names", __FILE__, __LINE__);
#else
    // Cut short to fit, the name would be another one.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The file name alone fills sun_path, so with the folder in front it cannot fit, however short
    // the folder's path is.
    const QString name = folder.filePath(QString(sizeof(sockaddr_un::sun_path), 'n'));
    QLocalServer listener;
    answerLocalCalls(
        listener, [](const QByteArray &) { return QByteArray("here"); }, LongestRequest);
    QVERIFY(!listener.listen(name));
    QVERIFY(!listener.errorString().isEmpty());
    // Sockets are listed only with QDir::System. An entry here would mean that a shortened name
    // had been used.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    // The caller's side must refuse the name as well, with an empty reply.
    QCOMPARE(askLocalChannel(name, "forward", std::chrono::steady_clock::now() + 1s), QByteArray());
#endif
}

QTEST_GUILESS_MAIN(TestLocalChannel)
#include "tst_local_channel.moc"
