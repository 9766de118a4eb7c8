#include "link_file_fixture.h"
#include "link_store/link_file_preload.h"
#include "main_window/form1.h"
#include "widgets/simple_combo_box.h"
#include "recording_messenger.h"
#include "recording_url_opener.h"

#include <QDir>
#include <QSaveFile>
#include <QTest>

#include <functional>

class TestForm1Preload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowShowsTheFileAsItIsWhenItOpens_data();
    void windowShowsTheFileAsItIsWhenItOpens();
    void readAheadIsTakenOnce();
};

namespace {

const QByteArray Two("2\r\n1,\"Example\",\"https://example.com\"\r\n"
                     "2,\"Debian\",\"https://www.debian.org\"\r\n");
const QByteArray Other("1\r\n1,\"Other\",\"https://other.example\"\r\n");
// Cut short: the window says at opening that the file is kept.
const QByteArray Incomplete("2\r\n1,\"Example\",\"https://example.com\"\r\n2,\"Cut");

// What happens to the link file between the read ahead and the window.
using Change = std::function<void(const LinkFileFixture &)>;

void replaceWith(const LinkFileFixture &file, const QByteArray &bytes)
{
    // As another copy's save does: a new file renamed over the old.
    QSaveFile save(file.path());
    QVERIFY(save.open(QIODevice::WriteOnly));
    QCOMPARE(save.write(bytes), bytes.size());
    QVERIFY(save.commit());
}

} // namespace

void TestForm1Preload::windowShowsTheFileAsItIsWhenItOpens_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("sameFile"); // whether the read ahead is of the window's file
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("toldAtOpening");

    const Change nothing = [](const LinkFileFixture &) {};
    QTest::newRow("unchanged") << Two << nothing << true << QStringList{"Example", "Debian"}
                               << false;
    QTest::newRow("unchanged and incomplete")
        << Incomplete << nothing << true << QStringList{"Example"} << true;
    QTest::newRow("no file, still none") << QByteArray() << nothing << true << QStringList()
                                         << false;
    QTest::newRow("replaced by another copy's save")
        << Two << Change([](const LinkFileFixture &file) { replaceWith(file, Other); }) << true
        << QStringList{"Other"} << false;
    QTest::newRow("written in place, same size")
        << Two << Change([](const LinkFileFixture &file) {
               QByteArray same = Two;
               same.replace("Debian", "Ubuntu");
               file.write(same);
           })
        << true << QStringList{"Example", "Ubuntu"} << false;
    QTest::newRow("made since") << QByteArray()
                                << Change([](const LinkFileFixture &file) { file.write(Other); })
                                << true << QStringList{"Other"} << false;
    QTest::newRow("removed since")
        << Two << Change([](const LinkFileFixture &file) { QVERIFY(QFile::remove(file.path())); })
        << true << QStringList() << false;
    QTest::newRow("read ahead from another folder")
        << Two << nothing << false << QStringList{"Other"} << false;
}

void TestForm1Preload::windowShowsTheFileAsItIsWhenItOpens()
{
    QFETCH(QByteArray, before);
    QFETCH(Change, change);
    QFETCH(bool, sameFile);

    LinkFileFixture file;
    LinkFileFixture elsewhere;
    if (!before.isNull())
        file.write(before);
    elsewhere.write(Other);
    const QString windowFile = sameFile ? file.path() : elsewhere.path();
    LinkFilePreload preload(file.path());
    preload.wait();
    change(file);

    RecordingMessenger messenger;
    RecordingUrlOpener opener;
    Form1::Services services;
    services.linkFilePath = windowFile;
    services.messenger = &messenger;
    services.urlOpener = &opener;
    services.preload = &preload;
    Form1 window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTEST(window.findChild<SimpleComboBox *>("Frequencylist")->texts().toStringList(), "names");
    QFETCH(bool, toldAtOpening);
    QTRY_COMPARE(messenger.shown.size(), toldAtOpening ? 1 : 0);
    if (toldAtOpening)
        QVERIFY(messenger.shown.first().text.contains(QDir::toNativeSeparators(windowFile)));
}

void TestForm1Preload::readAheadIsTakenOnce()
{
    LinkFileFixture file;
    file.write(Two);
    LinkFilePreload preload(file.path());
    std::optional<LinkFilePreload::Loaded> first = preload.take();
    QVERIFY(first);
    QCOMPARE(first->names.toStringList(), (QStringList{"Example", "Debian"}));
    QCOMPARE(first->urls.toStringList(),
             (QStringList{"https://example.com", "https://www.debian.org"}));
    QVERIFY(first->outcome.fileExists);
    QVERIFY(first->outcome.fingerprint.hashed);
    QVERIFY(!preload.take());
    QVERIFY(!LinkFilePreload(QString()).take());
}

QTEST_MAIN(TestForm1Preload)
#include "tst_form1_preload.moc"
