#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "string_list_column.h"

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
bool startSaving(QProcess &saver, const QString &path, const QString &tag)
{
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    saver.start(SaverPath, {path, tag});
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
    void killedSaveLeavesOldOrNewFile();
};

void TestSaveKilled::killedSaveLeavesOldOrNewFile()
{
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
    const qint64 saveMicroseconds = qMax(newSaveMicroseconds, oldSaveMicroseconds);
    QVERIFY(oldBytes.startsWith("1000000\r\n1,\"Link 0 old\""));
    QVERIFY(newBytes.startsWith("1000000\r\n1,\"Link 0 new\""));

    int killedWhileSaving = 0;
    int temporaryFilesLeft = 0;
    bool holdsOld = true;
    QElapsedTimer killing;
    killing.start();
    int kills = 0;
    for (; kills < MostKills && (kills < FewestKills || killing.elapsed() < KillingMs); ++kills) {
        QProcess saver;
        QVERIFY(startSaving(saver, fixture.path(), holdsOld ? QStringLiteral("new")
                                                            : QStringLiteral("old")));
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
        holdsOld = bytes == oldBytes;
        // Whatever the save left beside the link file has a name of its own
        // and goes, so that the next kill is judged on its own leftovers.
        for (const QString &other : othersBeside(fixture.dirPath())) {
            QVERIFY(QFile::remove(QDir(fixture.dirPath()).filePath(other)));
            ++temporaryFilesLeft;
        }
    }
    qInfo("%d of %d kills landed while saving; %d temporary files were left", killedWhileSaving,
          kills, temporaryFilesLeft);
    QVERIFY(killedWhileSaving > 0);

    StringListColumn names;
    StringListColumn urls;
    const LinkStore::LoadOutcome loaded = LinkStore(fixture.path()).load(names, urls);
    QCOMPARE(loaded.status, LinkFileFormat::ReadStatus::Complete);
    QCOMPARE(names.entries.size(), 1000000);
    QCOMPARE(urls.entries.size(), 1000000);
}

QTEST_GUILESS_MAIN(TestSaveKilled)
#include "tst_save_killed.moc"
