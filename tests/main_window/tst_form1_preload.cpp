/*
 * Checks that Form1 shows the links handed to it by Services::readAhead, and reads the file itself
 * when that function has nothing to give. The links built for the rows differ from the two written
 * to disk, so the names in the list tell which source was used. Each row also checks that the
 * function is asked once and whether a message appears at opening.
 */
#include "link_file_fixture.h"
#include "main_window/form1.h"
#include "widgets/simple_combo_box.h"
#include "recording_messenger.h"
#include "recording_url_opener.h"

#include <QDir>
#include <QTest>

class TestForm1Preload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowShowsWhatWasReadAhead_data();
    void windowShowsWhatWasReadAhead();
};

namespace {

const QByteArray Two("2\r\n1,\"Example\",\"https://example.com\"\r\n"
                     "2,\"Debian\",\"https://www.debian.org\"\r\n");

// Derives each URL from its name, so "Ahead" gets the host ahead.example. Names and URLs come out
// equally long and pair up by position.
std::optional<LinkStore::Loaded> readAhead(const QStringList &names,
                                           LinkFileFormat::ReadStatus status)
{
    LinkStore::Loaded loaded;
    loaded.fingerprint.kind = FileSystem::Kind::Regular;
    loaded.status = status;
    loaded.names = TextList(names);
    QStringList urls;
    for (const QString &name : names)
        urls.append(QStringLiteral("https://") + name.toLower() + QStringLiteral(".example"));
    loaded.urls = TextList(urls);
    return loaded;
}

} // namespace

void TestForm1Preload::windowShowsWhatWasReadAhead_data()
{
    using LinkFileFormat::ReadStatus;
    QTest::addColumn<std::optional<LinkStore::Loaded>>("ahead");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("toldAtOpening");

    // The file holds two other links: what was read ahead is not read again.
    QTest::newRow("read ahead") << readAhead({"Ahead", "Also"}, ReadStatus::Complete)
                                << QStringList{"Ahead", "Also"} << false;
    // An incomplete read must be told to the user, with the file's path, even though the window
    // did not do the reading.
    QTest::newRow("read ahead, incomplete")
        << readAhead({"Ahead"}, ReadStatus::Incomplete) << QStringList{"Ahead"} << true;
    QTest::newRow("nothing read ahead: the window reads the file")
        << std::optional<LinkStore::Loaded>() << QStringList{"Example", "Debian"} << false;
}

void TestForm1Preload::windowShowsWhatWasReadAhead()
{
    QFETCH(std::optional<LinkStore::Loaded>, ahead);
    LinkFileFixture file;
    file.write(Two);

    RecordingMessenger messenger;
    RecordingUrlOpener opener;
    Form1::Services services;
    services.linkFilePath = file.path();
    services.messenger = &messenger;
    services.urlOpener = &opener;
    int asked = 0;
    services.readAhead = [&] {
        ++asked;
        // Moved out and not copied, so the result is good for one call; the check on `asked` holds
        // the window to that.
        return std::move(ahead);
    };
    Form1 window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(asked, 1);
    QTEST(window.findChild<SimpleComboBox *>("Frequencylist")->texts().toStringList(), "names");
    QFETCH(bool, toldAtOpening);
    // Waits for the message when one is expected; when none is, it passes at once if nothing has
    // been shown.
    QTRY_COMPARE(messenger.shown.size(), toldAtOpening ? 1 : 0);
    if (toldAtOpening)
        QVERIFY(messenger.shown.first().text.contains(QDir::toNativeSeparators(file.path())));
}

QTEST_MAIN(TestForm1Preload)
#include "tst_form1_preload.moc"
