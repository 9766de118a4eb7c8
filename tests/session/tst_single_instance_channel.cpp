#include "session/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;

namespace {

constexpr int WaitLimitMs = 30000;
// Long enough that a caller left waiting for it shows.
constexpr auto Patience = 20s;

// Sends the bytes as another program might, and returns all the listener
// sent back before it hung up.
QByteArray sendRequest(const QString &name, const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(WaitLimitMs))
        return {};
    socket.write(request);
    // Fails where the listener hangs up before it has read the whole request.
    socket.waitForBytesWritten(WaitLimitMs);
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(WaitLimitMs)) {
    }
    return socket.readAll();
}

QByteArray claimLater(const QString &folder, std::chrono::milliseconds patience)
{
    switch (SingleInstance(folder).claim(patience)) {
    case Claim::First:
        return "First";
    case Claim::Alone:
        return "Alone";
    case Claim::Forwarded:
        return "Forwarded";
    case Claim::Unanswered:
        return "Unanswered";
    }
    return "?";
}

// A call on a thread of its own, so that a listener on this thread can
// answer it while the test turns the event loop.
class Asking {
public:
    explicit Asking(std::function<QByteArray()> call)
        : m_thread(QThread::create([this, call] {
            QElapsedTimer elapsed;
            elapsed.start();
            m_reply = call();
            m_elapsedMs = elapsed.elapsed();
        }))
    {
        m_thread->start();
    }
    ~Asking() { m_thread->wait(); }

    bool isFinished() const { return m_thread->isFinished(); }
    // Without the event loop, so that nothing of this thread answers.
    bool waitUntilFinished() { return m_thread->wait(WaitLimitMs); }
    QByteArray reply() const { return m_reply; }
    qint64 elapsedMs() const { return m_elapsedMs; }

private:
    std::unique_ptr<QThread> m_thread;
    QByteArray m_reply;
    qint64 m_elapsedMs = -1;
};

} // namespace

class TestSingleInstanceChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestMeetsItsReply_data();
    void requestMeetsItsReply();
    void silentListenerMeetsTheDeadline_data();
    void silentListenerMeetsTheDeadline();
    void leftoverOfAKilledListenerIsRemovedByTheNext();
    void nameTooLongForASocketIsRefused();
};

void TestSingleInstanceChannel::requestMeetsItsReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("comesForward");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("answered") << QByteArray("forward\n") << true << true
                              << QByteArray("forwarded\n");
    QTest::newRow("refused") << QByteArray("forward\n") << false << true << QByteArray();
    QTest::newRow("another request, cut off")
        << QByteArray("forwards\n") << true << false << QByteArray();
    QTest::newRow("without its line end, cut off")
        << QByteArray("forward!") << true << false << QByteArray();
    QTest::newRow("a shorter line, cut off") << QByteArray("hi\n") << true << false << QByteArray();
    QTest::newRow("an empty line, cut off") << QByteArray("\n") << true << false << QByteArray();
    QTest::newRow("a megabyte long, cut off")
        << QByteArray(1 << 20, 'r') << true << false << QByteArray();
}

void TestSingleInstanceChannel::requestMeetsItsReply()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, comesForward);
    QFETCH(bool, heard);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    int asked = 0;
    SingleInstance first(folder.path());
    first.setForwardHandler([&] {
        ++asked;
        return comesForward;
    });
    QCOMPARE(first.claim(Patience), Claim::First);
    QVERIFY(first.isListening());
    const QString name = SingleInstance::serverNameFor(folder.path());

    Asking asking([=] { return sendRequest(name, request); });
    QTRY_VERIFY_WITH_TIMEOUT(asking.isFinished(), WaitLimitMs);
    QCOMPARE(asking.reply(), expected);
    // A refusal or a cut-off is told at once, not by the deadline.
    QVERIFY2(asking.elapsedMs() < 10000, qPrintable(QString::number(asking.elapsedMs())));
    QCOMPARE(asked, heard ? 1 : 0);

    // Each call is answered on its own; one that is refused, until the later
    // start gives up.
    Asking next([&] { return claimLater(folder.path(), comesForward ? Patience : 1s); });
    QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), WaitLimitMs);
    QCOMPARE(next.reply(), QByteArray(comesForward ? "Forwarded" : "Unanswered"));
    QVERIFY(asked > (heard ? 1 : 0));
}

void TestSingleInstanceChannel::silentListenerMeetsTheDeadline_data()
{
    QTest::addColumn<bool>("takesTheCall");

    // As a copy that is stopped, or busy with something else, would.
    QTest::newRow("never takes the call") << false;
    QTest::newRow("answers after the caller gave up") << true;
}

void TestSingleInstanceChannel::silentListenerMeetsTheDeadline()
{
    QFETCH(bool, takesTheCall);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    std::unique_ptr<Asking> asking;
    bool gaveUpFirst = false;
    SingleInstance first(folder.path());
    first.setForwardHandler([&] {
        if (takesTheCall && asking && !asking->isFinished())
            gaveUpFirst = asking->waitUntilFinished();
        return true;
    });
    QCOMPARE(first.claim(Patience), Claim::First);

    constexpr auto deadline = 500ms;
    asking = std::make_unique<Asking>([&] { return claimLater(folder.path(), deadline); });
    if (takesTheCall)
        QTRY_VERIFY_WITH_TIMEOUT(asking->isFinished(), WaitLimitMs);
    else
        QVERIFY(asking->waitUntilFinished());
    QCOMPARE(gaveUpFirst, takesTheCall);
    QCOMPARE(asking->reply(), QByteArray("Unanswered"));
    QVERIFY2(asking->elapsedMs() >= deadline.count() && asking->elapsedMs() < 5000,
        qPrintable(QString::number(asking->elapsedMs())));

    // The reply to a caller that is gone neither ends this process nor
    // stops the listener.
    asking.reset();
    Asking next([&] { return claimLater(folder.path(), Patience); });
    QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), WaitLimitMs);
    QCOMPARE(next.reply(), QByteArray("Forwarded"));
}

void TestSingleInstanceChannel::leftoverOfAKilledListenerIsRemovedByTheNext()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("A pipe goes with the process that made it", __FILE__, __LINE__);
#else
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = SingleInstance::serverNameFor(folder.path());
    QVERIFY(!name.isEmpty());
    // What a killed listener leaves behind: its socket file, and no one
    // listening on it.
    {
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

    Asking unheard([=] { return sendRequest(name, "forward\n"); });
    QTRY_VERIFY_WITH_TIMEOUT(unheard.isFinished(), WaitLimitMs);
    QCOMPARE(unheard.reply(), QByteArray());
    QVERIFY2(unheard.elapsedMs() < 10000, qPrintable(QString::number(unheard.elapsedMs())));

    SingleInstance first(folder.path());
    first.setForwardHandler([] { return true; });
    QCOMPARE(first.claim(Patience), Claim::First);
    QVERIFY(first.isListening());
    Asking heard([=] { return sendRequest(name, "forward\n"); });
    QTRY_VERIFY_WITH_TIMEOUT(heard.isFinished(), WaitLimitMs);
    QCOMPARE(heard.reply(), QByteArray("forwarded\n"));

    first.release();
    QVERIFY(!first.isListening());
    QVERIFY(!QFileInfo::exists(name));
#endif
}

// The socket's place is chosen to fit: Qt must refuse a name that does not
// rather than listen at a shorter one.
void TestSingleInstanceChannel::nameTooLongForASocketIsRefused()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("Only Unix sockets have short names", __FILE__, __LINE__);
#else
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QString(sizeof(sockaddr_un::sun_path), 'n'));
    QLocalServer listener;
    QVERIFY(!listener.listen(name));
    QVERIFY(!listener.errorString().isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    QCOMPARE(sendRequest(name, "forward\n"), QByteArray());
#endif
}

QTEST_GUILESS_MAIN(TestSingleInstanceChannel)
#include "tst_single_instance_channel.moc"
