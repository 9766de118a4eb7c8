#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "skip.h"
#include "listed_texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

const QString SaverPath = QStringLiteral(LINK_STORE_SAVER);
// Kills go on up to the most, or until the time is up but for the fewest:
// a sanitized build saves several times slower.
constexpr int MostKills = 20;
constexpr int FewestKills = 5;
constexpr qint64 KillingMs = 15000;
constexpr int WaitMs = 60000;

// Starts the saver and waits until it says it is saving.
bool startSaving(QProcess &saver, const QString &path, const QString &tag, bool backup = false)
{
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{path, tag};
    if (backup)
        arguments.append(QStringLiteral("backup"));
    saver.start(SaverPath, arguments);
    if (!saver.waitForStarted(WaitMs))
        return false;
    while (!saver.canReadLine()) {
        if (!saver.waitForReadyRead(WaitMs))
            return false;
    }
    return saver.readLine() == "saving\n";
}

// Runs the saver to its end and gives how long its save took.
qint64 saveWhole(const QString &path, const QString &tag)
{
    QProcess saver;
    if (!startSaving(saver, path, tag))
        return -1;
    QElapsedTimer timer;
    timer.start();
    while (!saver.canReadLine()) {
        if (!saver.waitForReadyRead(WaitMs))
            return -1;
    }
    const qint64 microseconds = timer.nsecsElapsed() / 1000;
    if (saver.readLine() != "saved\n" || !saver.waitForFinished(WaitMs)
        || saver.exitStatus() != QProcess::NormalExit || saver.exitCode() != 0)
        return -1;
    return microseconds;
}

QStringList othersBeside(const QString &dirPath)
{
    QStringList names = QDir(dirPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                | QDir::NoDotAndDotDot);
    names.removeOne(LinkStore::FileName);
    return names;
}

} // namespace

class TestSaveKilled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesOldOrNewFile_data();
    void killedSaveLeavesOldOrNewFile();
    void keptFileHoldsItsNameUntilTheNewOneTakesIt();
};

void TestSaveKilled::killedSaveLeavesOldOrNewFile_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("replacing the file") << false;
    // The old file must never be without its name, and once the new file
    // has that name the old one is kept beside it.
    QTest::newRow("keeping the file as it was") << true;
}

void TestSaveKilled::killedSaveLeavesOldOrNewFile()
{
    QFETCH(bool, backup);
#ifndef Q_OS_UNIX
    QSKIP("Killing a process at once needs a Unix system");
#endif
    LinkFileFixture fixture;
    const qint64 newSaveMicroseconds = saveWhole(fixture.path(), QStringLiteral("new"));
    QVERIFY(newSaveMicroseconds > 0);
    const QByteArray newBytes = fixture.read();
    const qint64 oldSaveMicroseconds = saveWhole(fixture.path(), QStringLiteral("old"));
    QVERIFY(oldSaveMicroseconds > 0);
    const QByteArray oldBytes = fixture.read();
    // The quicker of the two: one timed while the machine was busy with other
    // work would put every kill after the saves it is meant to cut short.
    const qint64 saveMicroseconds = qMin(newSaveMicroseconds, oldSaveMicroseconds);
    QVERIFY(oldBytes.startsWith("1000000\r\n1,\"Link 0 old\""));
    QVERIFY(newBytes.startsWith("1000000\r\n1,\"Link 0 new\""));

    int killedWhileSaving = 0;
    int temporaryFilesLeft = 0;
    int backupsLeft = 0;
    int killedBetween = 0;
    bool holdsOld = true;
    QElapsedTimer killing;
    killing.start();
    int kills = 0;
    for (; kills < MostKills && (kills < FewestKills || killing.elapsed() < KillingMs); ++kills) {
        QProcess saver;
        QVERIFY(startSaving(saver, fixture.path(),
                            holdsOld ? QStringLiteral("new") : QStringLiteral("old"), backup));
        // Three kills in four land while the save runs, the fourth just after.
        const qint64 after = kills % 4 == 3 ? saveMicroseconds : 0;
        const qint64 spread = after ? saveMicroseconds / 4 : saveMicroseconds;
        const auto delay
            = std::chrono::microseconds(after + QRandomGenerator::global()->bounded(spread));
        std::this_thread::sleep_for(delay);
        saver.kill();
        QVERIFY(saver.waitForFinished(WaitMs));
        if (!saver.readAll().contains("saved"))
            ++killedWhileSaving;

        const QByteArray bytes = fixture.read();
        QVERIFY2(bytes == oldBytes || bytes == newBytes,
                 qPrintable(QStringLiteral("kill %1 after %2 us left %3 bytes of neither file")
                                .arg(kills)
                                .arg(delay.count())
                                .arg(bytes.size())));
        const bool replaced = bytes != (holdsOld ? oldBytes : newBytes);
        holdsOld = bytes == oldBytes;
        // Whatever the save left beside the link file has a name of its own
        // and goes, so that the next kill is judged on its own leftovers.
        bool keptBefore = false;
        for (const QString &other : othersBeside(fixture.dirPath())) {
            const QString path = QDir(fixture.dirPath()).filePath(other);
            if (other == LinkStore::FileName + QStringLiteral(".bak")) {
                const QByteArray kept = LinkFileFixture::readFile(path);
                keptBefore = kept == (holdsOld ? newBytes : oldBytes);
                // Killed after the old file got its second name, before the
                // new one took the first: the old one still has both.
                if (!replaced && kept == bytes)
                    ++killedBetween;
                ++backupsLeft;
            } else {
                ++temporaryFilesLeft;
            }
            QVERIFY(QFile::remove(path));
        }
        if (backup && replaced)
            QVERIFY2(keptBefore, qPrintable(QStringLiteral("kill %1 replaced the file without "
                                                           "keeping it")
                                                .arg(kills)));
    }
    qInfo("%d of %d kills landed while saving; %d temporary files and %d backups were left, %d "
          "of them by a kill between keeping the old file and replacing it",
          killedWhileSaving, kills, temporaryFilesLeft, backupsLeft, killedBetween);
    QVERIFY(killedWhileSaving > 0);

    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(LinkStore(fixture.path()), names, urls);
    QCOMPARE(loaded.status, LinkFileFormat::ReadStatus::Complete);
    QCOMPARE(names.entries.size(), 1000000);
    QCOMPARE(urls.entries.size(), 1000000);
}

void TestSaveKilled::keptFileHoldsItsNameUntilTheNewOneTakesIt()
{
#ifndef NAME_WATCH
    TOVRANE_SKIP("Calls are watched here through the Linux loader");
#else
    // A kill can land between any two calls of the save; so at every call
    // that puts a file under the link file's name, the old file must still
    // have it. Moved aside first, it would leave the name free for a moment.
    LinkFileFixture fixture;
    QVERIFY(saveWhole(fixture.path(), QStringLiteral("old")) > 0);
    const QByteArray oldBytes = fixture.read();
    const QString watch = QDir(fixture.dirPath()).filePath(QStringLiteral("calls.txt"));

    QProcess saver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NAME_WATCH));
    environment.insert(QStringLiteral("TOVRANE_NAME_WATCH"), watch);
    saver.setProcessEnvironment(environment);
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    saver.start(SaverPath, {fixture.path(), QStringLiteral("new"), QStringLiteral("backup")});
    QVERIFY(saver.waitForFinished(WaitMs));
    QCOMPARE(saver.exitCode(), 0);

    const QList<QByteArray> calls = LinkFileFixture::readFile(watch).split('\n');
    QVERIFY2(calls.size() > 1, "no call put a file under the link file's name");
    for (const QByteArray &call : calls) {
        if (!call.isEmpty())
            QVERIFY2(call.endsWith(" taken"), call.constData());
    }
    QCOMPARE(LinkFileFixture::readFile(fixture.path() + QStringLiteral(".bak")), oldBytes);
    QVERIFY(fixture.read().startsWith("1000000\r\n1,\"Link 0 new\""));
#endif
}

QTEST_GUILESS_MAIN(TestSaveKilled)
#include "tst_save_killed.moc"
