#include "link_file_fixture.h"
#include "link_store/file_system.h"
#include "link_store/link_store.h"
#include "listed_texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <future>

// Another program that reads the link file at the moment of the save, as a
// second copy of Tovrane, an indexer or a virus scanner may, only delays it.
class TestSaveWhileReadWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aShortReadOnlyDelaysTheSave_data();
    void aShortReadOnlyDelaysTheSave();
    void aReadThatGoesOnFailsTheSaveAndKeepsTheFile_data();
    void aReadThatGoesOnFailsTheSaveAndKeepsTheFile();
    void thisProgramsOwnReadLeavesTheFileFreeToMove();
    void aReaderThatSharesNothingIsNoChange_data();
    void aReaderThatSharesNothingIsNoChange();
    void theNewFileIsOneTheNextStartTellsForALeftover();
};

namespace {

const QByteArray OldBytes("1\r\n1,\"Old\",\"https://example.com/old\"\r\n");
const QByteArray NewBytes("1\r\n1,\"New\",\"https://example.com/new\"\r\n");

LinkStore::SaveOutcome saveNew(const QString &path, LinkStore::Original original)
{
    const ListedTexts names({ QStringLiteral("New") });
    const ListedTexts urls({ QStringLiteral("https://example.com/new") });
    return LinkStore(path).save(names, urls, original);
}

// A holder that fails its test is not left running.
struct Holder : QProcess {
    ~Holder() override
    {
        kill();
        waitForFinished();
    }
};

// Starts the holder and waits until it has the file open.
bool holdFile(QProcess &holder, const QString &path, int milliseconds, bool alone = false)
{
    QStringList arguments { QDir::toNativeSeparators(path), QString::number(milliseconds) };
    if (alone)
        arguments.append(QStringLiteral("alone"));
    holder.start(QStringLiteral(FILE_HOLDER), arguments);
    while (holder.waitForReadyRead(10000)) {
        if (holder.readAllStandardOutput().contains("held"))
            return true;
    }
    return false;
}

QStringList filesIn(const LinkFileFixture &fixture)
{
    return QDir(fixture.dirPath()).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

void TestSaveWhileReadWindows::aShortReadOnlyDelaysTheSave_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<LinkStore::Original>("original");

    QTest::newRow("300 ms") << 300 << LinkStore::Original::Replace;
    QTest::newRow("800 ms") << 800 << LinkStore::Original::Replace;
    QTest::newRow("800 ms, the old file kept as a backup")
        << 800 << LinkStore::Original::KeepAsBackup;
}

void TestSaveWhileReadWindows::aShortReadOnlyDelaysTheSave()
{
    QFETCH(int, holdMs);
    QFETCH(LinkStore::Original, original);
    LinkFileFixture fixture;
    fixture.write(OldBytes);
    Holder holder;
    QVERIFY(holdFile(holder, fixture.path(), holdMs));

    const LinkStore::SaveOutcome outcome = saveNew(fixture.path(), original);
    QVERIFY2(outcome.saved, qPrintable(outcome.errorString));
    QVERIFY(holder.waitForFinished());
    QCOMPARE(fixture.read(), NewBytes);
    if (original == LinkStore::Original::KeepAsBackup) {
        QCOMPARE(LinkFileFixture::readFile(outcome.backupPath), OldBytes);
        QCOMPARE(filesIn(fixture), QStringList({ "Tovrane.txt", "Tovrane.txt.bak" }));
    } else {
        QCOMPARE(filesIn(fixture), QStringList { "Tovrane.txt" });
    }
}

void TestSaveWhileReadWindows::aReadThatGoesOnFailsTheSaveAndKeepsTheFile_data()
{
    QTest::addColumn<LinkStore::Original>("original");

    QTest::newRow("replaced") << LinkStore::Original::Replace;
    QTest::newRow("kept as a backup") << LinkStore::Original::KeepAsBackup;
}

void TestSaveWhileReadWindows::aReadThatGoesOnFailsTheSaveAndKeepsTheFile()
{
    QFETCH(LinkStore::Original, original);
    LinkFileFixture fixture;
    fixture.write(OldBytes);
    Holder holder;
    QVERIFY(holdFile(holder, fixture.path(), 6000));

    QElapsedTimer waited;
    waited.start();
    const LinkStore::SaveOutcome outcome = saveNew(fixture.path(), original);
    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.newFile);
    QVERIFY2(outcome.errorString.contains(QLatin1String("another program")),
        qPrintable(outcome.errorString));
    QVERIFY2(waited.elapsed() >= 1000, "the save waited a while for the file");
    QCOMPARE(fixture.read(), OldBytes);
    // The backup's name, a second name of the old file, goes only once the
    // holder lets go of it.
    QStringList left = filesIn(fixture);
    if (original == LinkStore::Original::KeepAsBackup && left.size() == 2) {
        QCOMPARE(left.takeLast(), QStringLiteral("Tovrane.txt.bak"));
        QCOMPARE(LinkFileFixture::readFile(fixture.path() + QStringLiteral(".bak")), OldBytes);
    }
    QCOMPARE(left, QStringList { "Tovrane.txt" });
}

// The file as this program reads it, in another copy of it too, can still
// be moved and lose a name, as keeping it as a backup may need.
void TestSaveWhileReadWindows::thisProgramsOwnReadLeavesTheFileFreeToMove()
{
    LinkFileFixture fixture;
    fixture.write(OldBytes);
    QFile reading;
    QCOMPARE(FileSystem::openForReading(fixture.path(), reading), FileSystem::Kind::Regular);
    QVERIFY(reading.isOpen());

    const QString moved = fixture.path() + QStringLiteral(".bak");
    QVERIFY(QFile::rename(fixture.path(), moved));
    QVERIFY(QFile::remove(moved));
    QCOMPARE(reading.readAll(), OldBytes);
}

void TestSaveWhileReadWindows::aReaderThatSharesNothingIsNoChange_data()
{
    QTest::addColumn<int>("holdMs");

    // Read once it lets go.
    QTest::newRow("for a moment") << 800;
    // Never read: its size says it is as it was.
    QTest::newRow("past the save's patience") << 6000;
}

// Such a reader at the close is not another program's change: the save
// keeps no backup of a file that is as it was.
void TestSaveWhileReadWindows::aReaderThatSharesNothingIsNoChange()
{
    QFETCH(int, holdMs);
    LinkFileFixture fixture;
    fixture.write(OldBytes);
    const LinkStore store(fixture.path());
    const LinkStore::Fingerprint loaded = store.load().fingerprint;
    Holder holder;
    QVERIFY(holdFile(holder, fixture.path(), holdMs, true));

    bool asLoaded = false;
    const ListedTexts names({ QStringLiteral("New") });
    const ListedTexts urls({ QStringLiteral("https://example.com/new") });
    const LinkStore::SaveOutcome outcome
        = store.save(names, urls, LinkStore::OriginalChoice([&](const LinkStore::Fingerprint &) {
              asLoaded = store.isAsLoaded(loaded);
              return asLoaded ? LinkStore::Original::Replace : LinkStore::Original::KeepAsBackup;
          }));
    QVERIFY(asLoaded);
    QVERIFY(outcome.backupPath.isEmpty());
    QVERIFY(holder.waitForFinished(10000));
    if (holdMs < LinkStore::ReadPatienceMs) {
        QVERIFY2(outcome.saved, qPrintable(outcome.errorString));
        QCOMPARE(fixture.read(), NewBytes);
    } else {
        QVERIFY(!outcome.saved);
        QCOMPARE(fixture.read(), OldBytes);
    }
    QCOMPARE(filesIn(fixture), QStringList { "Tovrane.txt" });
}

// Caught while a reader holds the old file, the new one bears the name a
// start looks for to remove what a save cut short left.
void TestSaveWhileReadWindows::theNewFileIsOneTheNextStartTellsForALeftover()
{
    LinkFileFixture fixture;
    fixture.write(OldBytes);
    const LinkStore store(fixture.path());
    Holder holder;
    QVERIFY(holdFile(holder, fixture.path(), 1500));

    std::future<LinkStore::SaveOutcome> saving = std::async(std::launch::async,
        [&fixture] { return saveNew(fixture.path(), LinkStore::Original::Replace); });
    QTRY_COMPARE(store.leftoverNewFiles().size(), 1);
    const LinkStore::SaveOutcome outcome = saving.get();
    QVERIFY2(outcome.saved, qPrintable(outcome.errorString));
    QVERIFY(store.leftoverNewFiles().isEmpty());
    QCOMPARE(fixture.read(), NewBytes);
}

QTEST_MAIN(TestSaveWhileReadWindows)
#include "tst_save_while_read_windows.moc"
