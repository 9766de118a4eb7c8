#include "desktop.h"
#include "link_typing.h"
#include "read_only_place.h"
#include "tovrane_run.h"
#include "window_design.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

#include <signal.h>

namespace {

const QByteArray Saved = "2\r\n"
                         "1,\"Old\",\"https://old.example/\"\r\n"
                         "2,\"One\",\"https://one.example/\"\r\n";

// Ignores a signal for as long as it lives; the programs started meanwhile
// inherit that, as under nohup.
class IgnoredSignal {
public:
    explicit IgnoredSignal(int number)
        : m_number(number)
        , m_previous(::signal(number, SIG_IGN))
    {
    }
    ~IgnoredSignal() { ::signal(m_number, m_previous); }

private:
    int m_number;
    void (*m_previous)(int);
};

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalClosesAndSaves_data();
    void signalClosesAndSaves();
    void hangUpIgnoredAtStartStaysIgnored();
    void signalLeavesTheFailedSaveQuestionUp_data();
    void signalLeavesTheFailedSaveQuestionUp();
};

void TestSessionEnd::signalClosesAndSaves_data()
{
    QTest::addColumn<int>("signalNumber");
    // The About message is up, its own event loop running, when the signal
    // comes.
    QTest::addColumn<bool>("messageUp");

    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    // Ctrl+C in the terminal the program was started from.
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM while a message is up") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP while a message is up") << int(SIGHUP) << true;
}

void TestSessionEnd::signalClosesAndSaves()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, messageUp);

    TovraneRun run;
    run.writeLinkFile("1\r\n1,\"Old\",\"https://old.example/\"\r\n");
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 2));
    if (messageUp) {
        Desktop::click(run.onScreen(WindowDesign::Help.center()));
        QVERIFY(run.waitForMessageBox());
    }

    run.sendSignal(signalNumber);
    QCOMPARE(run.exitCodeAtEnd(), 0);
    QCOMPARE(run.linkFile(), Saved);
    QVERIFY(!QFile::exists(QDir(run.folder()).filePath(QStringLiteral("Tovrane.lock"))));
}

void TestSessionEnd::hangUpIgnoredAtStartStaysIgnored()
{
    TovraneRun run;
    {
        const IgnoredSignal nohup(SIGHUP);
        QVERIFY(run.start());
    }
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 1));
    run.sendSignal(SIGHUP);
    // Still there and still answering: a second link goes in.
    QVERIFY(typeLink(run, QStringLiteral("Two"), QStringLiteral("https://two.example/"), 2));
    QVERIFY(!run.hasEnded());
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(),
        QByteArray("2\r\n"
                   "1,\"One\",\"https://one.example/\"\r\n"
                   "2,\"Two\",\"https://two.example/\"\r\n"));
}

void TestSessionEnd::signalLeavesTheFailedSaveQuestionUp_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The save failed and Retry, Cancel or Discard is on screen when the session
// ends: only the user's answer drops the list.
void TestSessionEnd::signalLeavesTheFailedSaveQuestionUp()
{
    QFETCH(int, signalNumber);

    TovraneRun run;
    const QByteArray before = "1\r\n1,\"Old\",\"https://old.example/\"\r\n";
    run.writeLinkFile(before);
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 2));
    auto readOnly = std::make_unique<ReadOnlyPlace>(run.folder());
    if (!readOnly->applied()) {
        QTest::qSkip("This file system cannot make the folder read-only", __FILE__, __LINE__);
        return;
    }
    Desktop::closeWindow(run.window());
    QVERIFY(run.waitForMessageBox());
    const quint64 question = run.messageBox();
    // Another folder's window over the question, so that the signal shows it
    // was handled: the question comes forward instead of the program ending.
    TovraneRun other;
    QVERIFY(other.start());
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == other.window(); }));

    run.sendSignal(signalNumber);
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == question; }));
    QVERIFY(!run.hasEnded());
    QCOMPARE(run.messageBox(), question);
    QCOMPARE(run.linkFile(), before);

    readOnly.reset();
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == question; }));
    Desktop::pressKeys(QStringLiteral("Return"));
    QCOMPARE(run.exitCodeAtEnd(), 0);
    QCOMPARE(run.linkFile(), Saved);
    QVERIFY(!QFile::exists(QDir(run.folder()).filePath(QStringLiteral("Tovrane.lock"))));
    QVERIFY2(other.closeAndWait(), qPrintable(other.output()));
}

QTEST_MAIN(TestSessionEnd)
#include "tst_session_end.moc"
