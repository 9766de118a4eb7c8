/*
 * Drives a Form1 window through opening, editing and closing over a link file, and checks what
 * ends up on disk, which messages appear and whether the window is visible. Failures come from a
 * file that cannot be replaced, a folder that does not exist yet, and a FailingStore told to throw
 * on a load or a save. WindowFixture ties window, recording messenger and file together. The
 * answers to the failed-save question are handed to it up front, so close() runs through its
 * questions without a user. A test with a _data function runs once for each row added there.
 */
#include "failing_store.h"
#include "window_fixture.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using Choice = Messenger::SaveFailedChoice;

namespace {

// A link of the user's, which a failed save would lose.
void addLink(WindowFixture &fixture)
{
    fixture.nameBox()->setText(QStringLiteral("new"));
    fixture.urlBox()->setText(QStringLiteral("https://new.example"));
    QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);
}

} // namespace

class TestForm1Lifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheFileAndWritesItBackOnClosing_data();
    void opensOnTheFileAndWritesItBackOnClosing();
    void failedSaveAsksBeforeClosing_data();
    void failedSaveAsksBeforeClosing();
    void windowGoesBeforeTheSave_data();
    void windowGoesBeforeTheSave();
    void retryAfterTheFolderAppearsSaves();
    void failureInsideClosingIsAFailedSave_data();
    void failureInsideClosingIsAFailedSave();
    void loadThatFailsKeepsTheOriginal();
    void sessionEndLeavesTheFailedSaveQuestionUp();
    void closingDoesNotWaitForTheMessagesToStop();
};

void TestForm1Lifecycle::opensOnTheFileAndWritesItBackOnClosing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("after");

    // Closing writes a file even when there was nothing to read: just the count line, 0 with CR
    // LF.
    QTest::newRow("no file") << QByteArray() << QStringList() << QStringList() << QByteArray("0\r\n");
    QTest::newRow("two links")
        << QByteArray("2\r\n1,\"Example\",\"https://example.com\"\r\n2,\"Debian\",\"https://www.debian.org\"\r\n")
        << QStringList{"Example", "Debian"} << QStringList{"https://example.com", "https://www.debian.org"}
        << QByteArray("2\r\n1,\"Example\",\"https://example.com\"\r\n2,\"Debian\",\"https://www.debian.org\"\r\n");
    // The input has a bare LF, the number 7 and spaces around the a. The save numbers from 1
    // again, quotes both fields and ends its lines in CR LF. The doubled quote is read as one,
    // giving b"c, and doubled again on writing.
    QTest::newRow("rewritten in its own form even when nothing changed")
        << QByteArray("1\n7, a ,\"b\"\"c\"\n") << QStringList{"a"} << QStringList{"b\"c"}
        << QByteArray("1\r\n1,\"a\",\"b\"\"c\"\r\n");
}

void TestForm1Lifecycle::opensOnTheFileAndWritesItBackOnClosing()
{
    // Only the input is fetched here; QTEST looks up the expected column of the current row by its
    // name.
    QFETCH(QByteArray, before);
    WindowFixture fixture(before);
    QTEST(fixture.nameList()->texts().toStringList(), "names");
    QTEST(fixture.urlList()->texts().toStringList(), "urls");
    // Checked before the close and again after it, so that a stray message can be pinned to
    // opening or to closing.
    QVERIFY(fixture.messenger.shown.isEmpty());

    QVERIFY(fixture.window->close());
    QVERIFY(!fixture.window->isVisible());
    QTEST(fixture.file.read(), "after");
    QVERIFY(fixture.messenger.shown.isEmpty());
}

void TestForm1Lifecycle::failedSaveAsksBeforeClosing_data()
{
    QTest::addColumn<QList<Choice>>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("closed");

    QTest::newRow("discard closes without saving") << QList<Choice>{Choice::Discard} << 1 << true;
    QTest::newRow("cancel keeps the window open") << QList<Choice>{Choice::Cancel} << 1 << false;
    // The first attempt and both retries fail, and each failure asks once, so the three answers
    // are used up by three messages.
    QTest::newRow("retry tries again, then discard")
        << QList<Choice>{Choice::Retry, Choice::Retry, Choice::Discard} << 3 << true;
}

void TestForm1Lifecycle::failedSaveAsksBeforeClosing()
{
    QFETCH(QList<Choice>, answers);
    QFETCH(int, asked);
    QFETCH(bool, closed);

    LinkFileFixture folder;
    const QByteArray old("1\r\n1,\"old\",\"kept\"\r\n");
    // The old file can be read, but the save's new file beside it cannot be made because its name
    // is too long, which is the reason the checks below look for in the message.
    const QString path = folder.unreplaceableFile(old);
    WindowFixture fixture(path, answers);
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;
#ifdef Q_OS_WIN
    // Windows is asked by trying to make the save's new file, which fails
    // already when the window opens, and says so first.
    QTRY_COMPARE(messenger.shown.size(), 1);
#endif
    addLink(fixture);
    // Past what the journal, which cannot be kept beside it, may say.
    const qsizetype before = messenger.shown.size();

    QCOMPARE(window.close(), closed);
    QCOMPARE(window.isVisible(), !closed);
    // Counted from `before`, so that earlier messages are not taken for questions: with one
    // message already shown and three answers, the total must be 4. The entry at index `before` is
    // then the first question of the close.
    QCOMPARE(messenger.shown.size(), before + asked);
    const QString text = messenger.shown.at(before).text;
    // The message shows the path as the platform writes it, with backslashes under Windows, so the
    // path is converted before it is searched for.
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
#ifdef Q_OS_WIN
    // Windows words the reason its own way: as for any name that long.
    QFile longer(path + QStringLiteral(".longer"));
    // Opening a still longer name must fail too, and its error string supplies the system's own
    // wording to compare with.
    QVERIFY(!longer.open(QIODevice::WriteOnly));
    QVERIFY2(text.contains(longer.errorString()), qPrintable(text));
#else
    QVERIFY2(text.contains("name too long", Qt::CaseInsensitive), qPrintable(text));
#endif
    // Holds for the rows that close as well: a discard drops the added link, and the failed
    // attempts must leave the old bytes untouched.
    QCOMPARE(LinkFileFixture::readFile(path), old);
}

// The close request takes the window off the screen before the save starts;
// a save that fails brings it back, where it was, under each question.
void TestForm1Lifecycle::windowGoesBeforeTheSave_data()
{
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QList<Choice>>("answers");
    // One entry for each expected message, in order: whether the window was visible when it came
    // up.
    QTest::addColumn<QList<bool>>("shownAtMessages");
    QTest::addColumn<bool>("closed");

    // Another program's edit is told once the save is done.
    QTest::newRow("a save that is done") << false << QList<Choice>{} << QList<bool>{false} << true;
    QTest::newRow("a failed save, cancelled")
        << true << QList<Choice>{Choice::Cancel} << QList<bool>{true} << false;
    QTest::newRow("a failed save, retried, then discarded")
        << true << QList<Choice>{Choice::Retry, Choice::Discard} << QList<bool>{true, true} << true;
}

void TestForm1Lifecycle::windowGoesBeforeTheSave()
{
    QFETCH(bool, saveFails);
    QFETCH(QList<Choice>, answers);
    QFETCH(QList<bool>, shownAtMessages);
    QFETCH(bool, closed);

    const QByteArray old("1\r\n1,\"old\",\"kept\"\r\n");
    LinkFileFixture folder;
    const QString path = saveFails ? folder.unreplaceableFile(old) : folder.path();
    if (!saveFails)
        folder.write(old);
    WindowFixture fixture(path, answers);
    Form1 &window = *fixture.window;
    QVERIFY(window.isVisible());
    // Taken before the close, because a window that is hidden and shown again could come back
    // somewhere else. It is compared at each message and once more at the end.
    const QPoint place = window.pos();
    if (saveFails)
        addLink(fixture);
    // Replaces the file after the window has read it. A close with nothing to report shows no
    // message, so without this the successful row would have no moment at which to look at the
    // window.
    if (!saveFails) {
        QFile::remove(path);
        folder.write("0\r\n");
    }
    QList<bool> shown;
    QList<QPoint> places;
    // Samples the window while close() is still running; once it has returned, only the final
    // state could be seen.
    fixture.messenger.onMessage = [&] {
        shown.append(window.isVisible());
        places.append(window.pos());
    };

    QCOMPARE(window.close(), closed);
    QCOMPARE(shown, shownAtMessages);
    for (const QPoint &at : places)
        QCOMPARE(at, place);
    QCOMPARE(window.isVisible(), !closed);
    QCOMPARE(window.pos(), place);
}

void TestForm1Lifecycle::retryAfterTheFolderAppearsSaves()
{
    QTemporaryDir dir;
    // The temporary folder exists but the one inside it does not, so a save has nowhere to put its
    // file until the folder is made.
    const QString folder = dir.filePath("not yet");
    const QString path = QDir(folder).filePath("Tovrane.txt");
    WindowFixture fixture(path, {Choice::Retry});
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;
    // Told at opening that the folder is not there to be written.
    QTRY_COMPARE(messenger.shown.size(), 1);
    QVERIFY2(messenger.shown.first().text.contains(QDir::toNativeSeparators(folder)),
             qPrintable(messenger.shown.first().text));
    addLink(fixture);
    // Makes the folder while the question is up, before Retry is acted on, so that the second
    // attempt succeeds. Set any earlier, the hook would already make the folder at the opening
    // message and the close would have nothing to ask.
    fixture.messenger.onMessage = [&] { QDir().mkpath(folder); };

    QVERIFY(window.close());
    // One message from opening and one question from closing; a third would mean that the retry
    // had failed as well.
    QCOMPARE(messenger.shown.size(), 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("1\r\n1,\"new\",\"https://new.example\"\r\n"));
}

void TestForm1Lifecycle::failureInsideClosingIsAFailedSave_data()
{
    // How many saves in a row throw. It is also the number of questions expected, since each throw
    // asks once.
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<Choice>>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");

    QTest::newRow("retry saves") << 1 << QList<Choice>{Choice::Retry} << true << true;
    QTest::newRow("cancel keeps the window open")
        << 1 << QList<Choice>{Choice::Cancel} << false << false;
    QTest::newRow("discard closes without saving")
        << 1 << QList<Choice>{Choice::Discard} << true << false;
    // Two throws: the first attempt and the first retry both ask, and the second retry, the third
    // save in all, goes through.
    QTest::newRow("failing again asks again")
        << 2 << QList<Choice>{Choice::Retry, Choice::Retry} << true << true;
}

void TestForm1Lifecycle::failureInsideClosingIsAFailedSave()
{
    QFETCH(int, failures);
    QFETCH(QList<Choice>, answers);
    QFETCH(bool, closed);
    QFETCH(bool, saved);

    LinkFileFixture folder;
    const QByteArray old("1\r\n1,\"old\",\"kept\"\r\n");
    folder.write(old);
    // Declared before the fixture, which is given a pointer to it. Locals are destroyed in reverse
    // order, so the store outlives the window that uses it.
    FailingStore store(folder.path());
    // The save throws in the middle of close(), which must turn the exception into the same
    // question as an ordinary failed save, with the exception's text in the message.
    store.throwingSaves = failures;
    WindowFixture fixture(&store, answers);
    fixture.nameBox()->setText("new");
    fixture.urlBox()->setText("added");
    fixture.button("Frequencyadd")->click();

    QCOMPARE(fixture.window->close(), closed);
    QCOMPARE(fixture.window->isVisible(), !closed);
    QCOMPARE(fixture.messenger.shown.size(), failures);
    const QString text = fixture.messenger.shown.first().text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(folder.path())), qPrintable(text));
    QVERIFY2(text.contains("the disk went away"), qPrintable(text));
    // A save that got through holds both links, the added one as number 2; otherwise the file
    // keeps its old bytes whole.
    QCOMPARE(folder.read(), saved ? QByteArray("2\r\n1,\"old\",\"kept\"\r\n2,\"new\",\"added\"\r\n")
                                  : old);
}

// The session ends while the failed save's question waits for the user: the
// question stays until answered, and Retry then saves.
void TestForm1Lifecycle::sessionEndLeavesTheFailedSaveQuestionUp()
{
    LinkFileFixture folder;
    folder.write("1\r\n1,\"old\",\"kept\"\r\n");
    FailingStore store(folder.path());
    store.throwingSaves = 1;
    WindowFixture fixture(&store, { Choice::Retry });
    fixture.nameBox()->setText("new");
    fixture.urlBox()->setText("added");
    fixture.button("Frequencyadd")->click();
    const QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The starting values are the opposite of what is expected, or impossible for a count, so the
    // checks fail if the hook never runs.
    bool closedMeanwhile = true;
    bool shownMeanwhile = false;
    int lastClosedMeanwhile = -1;
    fixture.messenger.onMessage = [&] {
        // Asks for a second close from inside the first, while its question waits. The nested
        // request must return false, leave the window visible and raise no question of its own.
        closedMeanwhile = fixture.window->closeForSessionEnd();
        shownMeanwhile = fixture.window->isVisible();
        // Counted inside the hook, because the outer close may rightly emit the signal later. By
        // default Qt quits the application on lastWindowClosed, which would cut the waiting
        // question short.
        lastClosedMeanwhile = int(lastWindowClosed.count());
    };

    QVERIFY(fixture.window->close());
    QVERIFY(!closedMeanwhile);
    QVERIFY(shownMeanwhile);
    QCOMPARE(lastClosedMeanwhile, 0);
    QCOMPARE(fixture.messenger.shown.size(), 1);
    QCOMPARE(folder.read(), QByteArray("2\r\n1,\"old\",\"kept\"\r\n2,\"new\",\"added\"\r\n"));
}

void TestForm1Lifecycle::loadThatFailsKeepsTheOriginal()
{
    LinkFileFixture folder;
    const QByteArray old("1\r\n1,\"old\",\"kept\"\r\n");
    folder.write(old);
    FailingStore store(folder.path());
    store.throwingLoads = 1;
    WindowFixture fixture(&store);
    // The message may come only once the event loop has run, so this waits for it instead of
    // checking at once.
    QTRY_COMPARE(fixture.messenger.shown.size(), 1);
    QVERIFY2(fixture.messenger.shown.first().text.contains("Tovrane.txt.bak"),
             qPrintable(fixture.messenger.shown.first().text));

    QVERIFY(fixture.window->close());
    // After the failed load the window has no links, and closing writes that empty list to the
    // file. The old bytes must therefore survive under the .bak name that the message gave, or the
    // user's links would be lost.
    QCOMPARE(LinkFileFixture::readFile(folder.path() + ".bak"), old);
    QCOMPARE(folder.read(), QByteArray("0\r\n"));
}

#ifdef Q_OS_WIN
namespace {

// Keeps one message for the thread always waiting, as a busy desktop or a
// timer always due does, until it has handled `limit` of them.
class EndlessMessages : public QAbstractNativeEventFilter
{
public:
    // WM_APP opens the range of message numbers left to applications, so this one does not clash
    // with the system's own.
    static constexpr UINT Message = WM_APP + 7;

    explicit EndlessMessages(int limit) : m_limit(limit)
    {
        qApp->installNativeEventFilter(this);
        post();
    }
    ~EndlessMessages() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        // Other messages get false and go on to their normal handling; only the filter's own are
        // swallowed by returning true.
        if (static_cast<MSG *>(message)->message != Message)
            return false;
        // Each handled message posts its successor until the limit. With 1000, the constructor
        // posts the first and this line the other 999, after which the chain ends.
        if (++handled < m_limit)
            post();
        return true;
    }

    int handled = 0;

private:
    // Posted to the thread and not to a window, so it is met only when a message loop on this
    // thread takes it off the queue.
    static void post() { PostThreadMessage(GetCurrentThreadId(), Message, 0, 0); }

    int m_limit;
};

} // namespace
#endif

// Under Windows a close that ran the event loop until no message waited
// would never come back while messages keep coming.
void TestForm1Lifecycle::closingDoesNotWaitForTheMessagesToStop()
{
#ifdef Q_OS_WIN
    WindowFixture fixture(QByteArray("1\r\n1,\"Example\",\"https://example.com\"\r\n"));
    int handledWhileClosing = -1;
    {
        // The limit keeps a close that drains the queue from hanging the test: it would come back
        // after 1000 messages and fail the comparison with 0.
        EndlessMessages messages(1000);
        QVERIFY(fixture.window->close());
        // Read as soon as close() is back, before the event loop runs again: 0 means that the
        // close handled none of the waiting messages.
        handledWhileClosing = messages.handled;
        // Lets the chain run to its end, which proves that messages really were waiting and that
        // the 0 does not come from an idle source.
        QTRY_COMPARE(messages.handled, 1000);
    }
    QCOMPARE(handledWhileClosing, 0);
    QVERIFY(!fixture.window->isVisible());
    QCOMPARE(fixture.file.read(), QByteArray("1\r\n1,\"Example\",\"https://example.com\"\r\n"));
#else
    QSKIP("the event loop that waits for no message to wait is Windows'");
#endif
}

// The class with Q_OBJECT is defined in this source and not in a header, so moc's output for it
// has to be included here, after the class.
QTEST_MAIN(TestForm1Lifecycle)
#include "tst_form1_lifecycle.moc"
