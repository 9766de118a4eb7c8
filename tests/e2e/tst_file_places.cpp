#include "desktop.h"
#include "link_typing.h"
#include "read_only_place.h"
#include "tovrane_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

namespace {

const QByteArray OneLink = "1\r\n1,\"Old\",\"https://old.example/\"\r\n";
const QByteArray WithOne = "2\r\n"
                           "1,\"Old\",\"https://old.example/\"\r\n"
                           "2,\"One\",\"https://one.example/\"\r\n";

bool isFifo(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Dismisses the message that is up with Return, its default button.
bool answerMessage(TovraneRun &run)
{
    if (!run.waitForMessageBox())
        return false;
    if (!Desktop::waitFor([&] { return Desktop::activeWindow() == run.messageBox(); }))
        return false;
    Desktop::pressKeys(QStringLiteral("Return"));
    return run.waitForNoMessageBox();
}

// The names in a folder named by bytes, which Qt cannot open.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return { "(no folder)" };
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    return names;
}

QString titleOf(quint64 window)
{
    for (const Desktop::TopLevel &topLevel : Desktop::topLevels()) {
        if (topLevel.id == window)
            return topLevel.title;
    }
    return QString();
}

} // namespace

class TestFilePlaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outsideEditIsKeptAndTold();
    void fifoDoesNotHoldTheWindowBack();
    void readOnlyFolderIsToldAtOpening();
    void programFolderNamedInAnotherEncodingIsTold_data();
    void programFolderNamedInAnotherEncodingIsTold();
};

void TestFilePlaces::outsideEditIsKeptAndTold()
{
    TovraneRun run;
    run.writeLinkFile(OneLink);
    QVERIFY(run.start());
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 2));
    // A text editor adds a record and mends the count meanwhile.
    const QByteArray edited = "2\r\n"
                              "1,\"Old\",\"https://old.example/\"\r\n"
                              "2,\"Edited\",\"https://edited.example/\"\r\n";
    run.writeLinkFile(edited);

    Desktop::closeWindow(run.window());
    QVERIFY(answerMessage(run));
    QCOMPARE(run.exitCodeAtEnd(), 0);
    QCOMPARE(run.linkFile(), WithOne);
    QCOMPARE(run.fileBeside(QStringLiteral("Tovrane.txt.bak")), edited);
}

void TestFilePlaces::fifoDoesNotHoldTheWindowBack()
{
    // A start on a plain file sets the pace of this machine.
    QElapsedTimer timer;
    qint64 plainMs = 0;
    {
        TovraneRun plain;
        plain.writeLinkFile(OneLink);
        timer.start();
        QVERIFY(plain.start());
        plainMs = timer.elapsed();
        QVERIFY(plain.closeAndWait());
    }

    TovraneRun run;
    QCOMPARE(::mkfifo(QFile::encodeName(run.linkFilePath()).constData(), 0644), 0);
    timer.start();
    QVERIFY(run.start());
    const qint64 fifoMs = timer.elapsed();
    qInfo("window shown in %lld ms on a FIFO, %lld ms on a plain file", fifoMs, plainMs);
    QVERIFY(fifoMs < qMax<qint64>(1000, 3 * plainMs));
    // Told that the list cannot be kept there.
    QVERIFY(answerMessage(run));

    // With a link added, the close asks what to do, as for any failed save;
    // Escape cancels it.
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 1));
    Desktop::closeWindow(run.window());
    QVERIFY(run.waitForMessageBox());
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == run.messageBox(); }));
    Desktop::pressKeys(QStringLiteral("Escape"));
    QVERIFY(run.waitForNoMessageBox());
    QVERIFY(!run.hasEnded());
    QVERIFY(isFifo(run.linkFilePath()));
    QVERIFY(!QFile::exists(run.linkFilePath() + QStringLiteral(".bak")));
    run.sendSignal(SIGKILL);
    run.exitCodeAtEnd();
}

void TestFilePlaces::readOnlyFolderIsToldAtOpening()
{
    TovraneRun run;
    run.writeLinkFile(OneLink);
    auto readOnly = std::make_unique<ReadOnlyPlace>(run.folder());
    if (!readOnly->applied()) {
        QTest::qSkip("This file system cannot make the folder read-only", __FILE__, __LINE__);
        return;
    }
    QVERIFY(run.start());
    // Told as the window opens, before any edit.
    QVERIFY(answerMessage(run));
    QVERIFY(
        clickAndTypeLink(run, QStringLiteral("One"), QStringLiteral("https://one.example/"), 2));

    Desktop::closeWindow(run.window());
    QVERIFY(run.waitForMessageBox());
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == run.messageBox(); }));
    QVERIFY(!run.hasEnded());
    QCOMPARE(run.linkFile(), OneLink);
    // Once the folder can be written again, Retry saves.
    readOnly.reset();
    Desktop::pressKeys(QStringLiteral("Return"));
    QCOMPARE(run.exitCodeAtEnd(), 0);
    QCOMPARE(run.linkFile(), WithOne);
}

void TestFilePlaces::programFolderNamedInAnotherEncodingIsTold_data()
{
    QTest::addColumn<bool>("fromInside");

    QTest::newRow("started from another folder") << false;
    QTest::newRow("started from inside it") << true;
}

// A folder named in Latin-1, as one unpacked from an old archive may be:
// the list cannot be kept there, and is not kept anywhere else instead.
void TestFilePlaces::programFolderNamedInAnotherEncodingIsTold()
{
    QFETCH(bool, fromInside);

    TovraneRun run;
    const QByteArray folderName = "Lien\xe9s";
    QVERIFY(run.launchCopyIn(folderName, fromInside));
    QVERIFY(run.waitForMessageBox());
    const quint64 box = run.messageBox();
    QCOMPARE(titleOf(box), TovraneRun::MessageTitle);
    QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == box; }));
    Desktop::pressKeys(QStringLiteral("Return"));
    QCOMPARE(run.exitCodeAtEnd(), 1);

    QCOMPARE(namesIn(QFile::encodeName(run.folder()) + '/' + folderName),
        QList<QByteArray> { "tovrane" });
    QCOMPARE(namesIn(QFile::encodeName(run.elsewhere())), QList<QByteArray> {});
}

QTEST_MAIN(TestFilePlaces)
#include "tst_file_places.moc"
