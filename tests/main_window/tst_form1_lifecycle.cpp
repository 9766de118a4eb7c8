#include "window_fixture.h"

#include <QDir>
#include <QTest>

using Choice = Messenger::SaveFailedChoice;

class TestForm1Lifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheFileAndWritesItBackOnClosing_data();
    void opensOnTheFileAndWritesItBackOnClosing();
    void failedSaveAsksBeforeClosing_data();
    void failedSaveAsksBeforeClosing();
    void retryAfterTheFolderAppearsSaves();
};

void TestForm1Lifecycle::opensOnTheFileAndWritesItBackOnClosing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file") << QByteArray() << QStringList() << QStringList() << QByteArray("0\r\n");
    QTest::newRow("two links")
        << QByteArray("2\r\n1,\"Example\",\"https://example.com\"\r\n2,\"Debian\",\"https://www.debian.org\"\r\n")
        << QStringList{"Example", "Debian"} << QStringList{"https://example.com", "https://www.debian.org"}
        << QByteArray("2\r\n1,\"Example\",\"https://example.com\"\r\n2,\"Debian\",\"https://www.debian.org\"\r\n");
    QTest::newRow("rewritten in its own form even when nothing changed")
        << QByteArray("1\n7, a ,\"b\"\"c\"\n") << QStringList{"a"} << QStringList{"b\"c"}
        << QByteArray("1\r\n1,\"a\",\"b\"\"c\"\r\n");
}

void TestForm1Lifecycle::opensOnTheFileAndWritesItBackOnClosing()
{
    QFETCH(QByteArray, before);
    WindowFixture fixture(before);
    QTEST(fixture.nameList()->texts().toStringList(), "names");
    QTEST(fixture.urlList()->texts().toStringList(), "urls");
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
    const QString path = folder.unreplaceableFile(old);
    WindowFixture fixture(path, answers);
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;

    QCOMPARE(window.close(), closed);
    QCOMPARE(window.isVisible(), !closed);
    QCOMPARE(messenger.shown.size(), asked);
    const QString text = messenger.shown.first().text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    QVERIFY2(text.contains("name too long", Qt::CaseInsensitive), qPrintable(text));
    QCOMPARE(LinkFileFixture::readFile(path), old);
}

void TestForm1Lifecycle::retryAfterTheFolderAppearsSaves()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("not yet");
    const QString path = QDir(folder).filePath("Tovrane.txt");
    WindowFixture fixture(path, {Choice::Retry});
    fixture.messenger.onMessage = [&] { QDir().mkpath(folder); };
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;

    QVERIFY(window.close());
    QCOMPARE(messenger.shown.size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("0\r\n"));
}

QTEST_MAIN(TestForm1Lifecycle)
#include "tst_form1_lifecycle.moc"
