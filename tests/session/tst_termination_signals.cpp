/*
 * Raises real signals in this process and checks how TerminationSignals reports them: its received
 * signal comes from the event loop, not from inside the handler, and carries the signal's number.
 * Signal dispositions belong to the whole process, so a test that depends on one sets it through
 * Disposition before it constructs TerminationSignals; destruction in reverse order then puts both
 * back. Off Unix, init() skips each test, and the empty bodies only give the declared slots a
 * definition.
 */
#include "session/termination_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX

namespace {

// A type that a signal handler may write portably; volatile makes the test read it afresh after
// each raise.
volatile std::sig_atomic_t earlierHandlerRan = 0;

extern "C" void earlierHandler(int)
{
    earlierHandlerRan = 1;
}

// Puts a disposition in place for as long as it lives.
class Disposition {
public:
    Disposition(int number, void (*handler)(int))
        : m_number(number)
        , m_previous(std::signal(number, handler))
    {
    }
    ~Disposition() { std::signal(m_number, m_previous); }

private:
    int m_number;
    void (*m_previous)(int);
};

} // namespace

#endif

class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void arrivesThroughTheEventLoop_data();
    void arrivesThroughTheEventLoop();
    void burstIsOneWakeUp();
    void ignoredSignalStaysIgnored();
    void earlierHandlerComesBack();
};

void TestTerminationSignals::init()
{
#ifndef Q_OS_UNIX
    QTest::qSkip("Signals that end a session are a Unix matter", __FILE__, __LINE__);
#endif
}

#ifdef Q_OS_UNIX

void TestTerminationSignals::arrivesThroughTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTerminationSignals::arrivesThroughTheEventLoop()
{
    QFETCH(int, number);
    // As in a terminal's foreground, whatever this test was started by.
    const Disposition byDefault(number, SIG_DFL);
    TerminationSignals signals;
    QSignalSpy spy(&signals, &TerminationSignals::received);
    QVERIFY(std::raise(number) == 0);
    // Not from inside the handler.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), number);
}

void TestTerminationSignals::burstIsOneWakeUp()
{
    TerminationSignals signals;
    QSignalSpy spy(&signals, &TerminationSignals::received);
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    // Three signals raised before the loop turns come out as one emission with the last number,
    // SIGHUP.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), int(SIGHUP));
    // Turns the loop a little longer, so that a second emission still pending would be counted.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TestTerminationSignals::ignoredSignalStaysIgnored()
{
    const Disposition nohup(SIGHUP, SIG_IGN);
    TerminationSignals signals;
    QSignalSpy spy(&signals, &TerminationSignals::received);
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), int(SIGTERM));
}

void TestTerminationSignals::earlierHandlerComesBack()
{
    const Disposition earlier(SIGTERM, earlierHandler);
    earlierHandlerRan = 0;
    {
        // The inner scope ends the life of TerminationSignals, so the first raise meets its
        // handler and the second meets earlierHandler again.
        TerminationSignals signals;
        std::raise(SIGTERM);
        QCOMPARE(earlierHandlerRan, 0);
    }
    std::raise(SIGTERM);
    QCOMPARE(earlierHandlerRan, 1);
}

#else

void TestTerminationSignals::arrivesThroughTheEventLoop_data() { }
void TestTerminationSignals::arrivesThroughTheEventLoop() { }
void TestTerminationSignals::burstIsOneWakeUp() { }
void TestTerminationSignals::ignoredSignalStaysIgnored() { }
void TestTerminationSignals::earlierHandlerComesBack() { }

#endif

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
