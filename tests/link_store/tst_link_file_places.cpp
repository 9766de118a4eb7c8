/*
 * Runs LinkStore and the FileSystem helpers against real files, folders, links and pipes in a
 * temporary folder, and checks what a load reports and what a save leaves behind. Most tests go
 * the same way: put something at the link file's path, load or save through a LinkStore, then look
 * at the disk by means other than the store. The fingerprint that a load or save returns is what
 * later calls of isAsLoaded compare with the file, so the tests of outside changes must load first
 * and change the file afterwards. Cases that need Unix calls are compiled only there and skipped
 * elsewhere.
 */
#include "link_file_fixture.h"
#include "link_files.h"
#include "link_store/link_store.h"
#include "read_only_place.h"
#include "skip.h"
#include "listed_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <qt_windows.h>
#endif

using FileSystem::Kind;
using LinkFiles::ThreeLinks;
using LinkFileFormat::ReadStatus;

Q_DECLARE_METATYPE(FileSystem::Kind)

namespace {

// A count line, then one numbered record a link, each line ended with CR LF: 3 + 11 + 11 = 25
// bytes. Tests use it as input and also compare saved files with it byte for byte, so a change
// here must keep to what a save writes.
const QByteArray TwoLinks("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n");

// What to put where the link file goes, in a folder of its own.
enum class Odd { Folder, Fifo, LinkToFifo, LinkToDevice, LinkToFolder };

// Puts the odd thing at the fixture's path and returns the name kindName() must give for it. For a
// link that is the name of its target, since kindName() follows links. Results of the calls are
// not checked here; the caller finds a failed one by comparing kindName() with the returned name.
QString makeOdd(const LinkFileFixture &fixture, Odd odd)
{
    const QDir dir(fixture.dirPath());
    const QString path = fixture.path();
    const QByteArray native = QFile::encodeName(path);
    switch (odd) {
    case Odd::Folder:
        dir.mkdir(QStringLiteral("Tovrane.txt"));
        return QStringLiteral("folder");
    case Odd::Fifo:
#ifdef Q_OS_UNIX
        ::mkfifo(native.constData(), 0644);
#endif
        return QStringLiteral("fifo");
    case Odd::LinkToFifo: {
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
#ifdef Q_OS_UNIX
        ::mkfifo(fifo.constData(), 0644);
#endif
        // The first argument is the target and the second the new link, so the link file's own
        // path becomes the link and the pipe lies beside it as "pipe".
        QFile::link(dir.filePath(QStringLiteral("pipe")), path);
        return QStringLiteral("fifo");
    }
    case Odd::LinkToDevice:
        QFile::link(QStringLiteral("/dev/null"), path);
        return QStringLiteral("device");
    case Odd::LinkToFolder:
        dir.mkdir(QStringLiteral("elsewhere"));
        QFile::link(dir.filePath(QStringLiteral("elsewhere")), path);
        return QStringLiteral("folder");
    }
    // Reached only with a value outside the enum, as each enumerator returns from its case.
    return QString();
}

// Tells what a path leads to without opening it, since opening a FIFO could block. Both QFileInfo
// and stat() follow symbolic links, so a link to a folder gives "folder", and a link whose target
// is gone gives "missing".
QString kindName(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("folder");
#ifdef Q_OS_UNIX
    // QFileInfo answers false to both isDir() and isFile() for a FIFO or a device, so without this
    // step they would pass for missing.
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISFIFO(status.st_mode))
            return QStringLiteral("fifo");
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return QStringLiteral("device");
    }
#endif
    return info.isFile() ? QStringLiteral("file") : QStringLiteral("missing");
}

QStringList entriesOf(const QString &dirPath)
{
    // On Unix, System is what makes QDir list FIFOs and broken links, and Hidden adds names with a
    // leading dot, so leftovers of a save show up too. Sorting without regard to case puts
    // "elsewhere" before "Tovrane.txt"; by character code the capital T would come first.
    return QDir(dirPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                       | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase);
}

// By the path: closing a file opened for writing is a write to some file
// systems, which then set its time anew.
void setTimes(const QString &path, const QDateTime &time)
{
#ifdef Q_OS_UNIX
    // Access time and modification time, in that order, in whole seconds with no fraction. Two
    // calls with the same QDateTime therefore leave exactly the same times, which
    // changeWithItsTimesSetBackIsSeen() builds on.
    const struct timespec times[2] = {{time_t(time.toSecsSinceEpoch()), 0},
                                      {time_t(time.toSecsSinceEpoch()), 0}};
    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // runs on.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
#else
    // ReadWrite opens the file without emptying it, and setFileTime() needs an open file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
#endif
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once for each row.
class TestLinkFilePlaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oddFilesAreNeitherReadNorReplaced_data();
    void oddFilesAreNeitherReadNorReplaced();
    void symbolicLinkHasItsTargetReplaced();
    void seesWhatAnotherProgramDid_data();
    void seesWhatAnotherProgramDid();
    void changeWithItsTimesSetBackIsSeen_data();
    void changeWithItsTimesSetBackIsSeen();
    void sizeIsOfTheOpenFile();
    void ownSaveIsNoOutsideChange();
    void hardLinkedFileKeepsItsOtherNamesAndABackup();
    void keptOriginalStaysUnderItsOwnName();
    void fileWithNoRoomForAnotherNameIsCopied();
    void ownerAndGroupAreKept();
    void writeProblemNamesThePlace_data();
    void writeProblemNamesThePlace();
};

void TestLinkFilePlaces::oddFilesAreNeitherReadNorReplaced_data()
{
    // The rows other than the folder need FIFOs, devices or true symbolic links, so they exist on
    // Unix only.
    QTest::addColumn<Odd>("odd");
    QTest::newRow("a folder") << Odd::Folder;
#ifdef Q_OS_UNIX
    QTest::newRow("a FIFO") << Odd::Fifo;
    QTest::newRow("a symbolic link to a FIFO") << Odd::LinkToFifo;
    QTest::newRow("a symbolic link to a device") << Odd::LinkToDevice;
    QTest::newRow("a symbolic link to a folder") << Odd::LinkToFolder;
#endif
}

// Both loading and saving must turn away anything but a regular file, and must do so without
// waiting. If an open blocked on the FIFO, the alarm signal would end the whole test program after
// ten seconds instead of letting it hang; the alarm is called off once the last save has returned.
void TestLinkFilePlaces::oddFilesAreNeitherReadNorReplaced()
{
    QFETCH(Odd, odd);
    LinkFileFixture fixture;
    const QString kind = makeOdd(fixture, odd);
    // Checks the setup before the store is asked: had mkfifo() failed, this would say "missing"
    // and the test would stop here.
    QCOMPARE(kindName(fixture.path()), kind);
    const QStringList before = entriesOf(fixture.dirPath());
#ifdef Q_OS_UNIX
    // Opening a FIFO that no one writes to for reading would wait for ever.
    ::alarm(10);
#endif
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(store, names, urls);
    // Folder, FIFO and device share the one kind Other; it is the status that says nothing could
    // be read.
    QCOMPARE(loaded.fingerprint.kind, Kind::Other);
    QCOMPARE(loaded.status, ReadStatus::Unreadable);
    QVERIFY(names.entries.isEmpty());

    // Keeping a backup gives the old file a second name or a copy, so it needs its own check that
    // the refusal comes before anything is touched.
    for (const auto original : {LinkStore::Original::Replace, LinkStore::Original::KeepAsBackup}) {
        const LinkStore::SaveOutcome saved
            = store.save(ListedTexts({"n"}), ListedTexts({"u"}), original);
        QVERIFY(!saved.saved);
        QVERIFY2(saved.errorString.contains("not a regular file"), qPrintable(saved.errorString));
    }
#ifdef Q_OS_UNIX
    ::alarm(0);
#endif
    // The odd thing is still there as it was, and no backup or temporary file has appeared next to
    // it.
    QCOMPARE(kindName(fixture.path()), kind);
    QCOMPARE(entriesOf(fixture.dirPath()), before);
}

// A save through a symbolic link must write where the link points. Replacing the path itself would
// turn the link into a regular file and leave the target with its old content.
void TestLinkFilePlaces::symbolicLinkHasItsTargetReplaced()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Qt makes shortcuts, not symbolic links, on Windows");
#endif
    LinkFileFixture fixture;
    QDir(fixture.dirPath()).mkdir("elsewhere");
    const QString target = QDir(fixture.dirPath()).filePath("elsewhere/links.txt");
    // The count says one link and a second record breaks off after its name. Loading gives just
    // "a", and these odd bytes can later be told apart in the backup from anything a save would
    // write.
    LinkFileFixture::writeFile(target, "1\r\n1,\"a\",\"x\"\r\n2,\"b\"");
    QVERIFY(QFile::link(target, fixture.path()));

    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(store, names, urls);
    QCOMPARE(loaded.fingerprint.kind, Kind::Regular);
    QCOMPARE(names.entries, QStringList{"a"});
    // The path that gets replaced is the target, so the name of the backup is formed from the
    // target too, not from the link.
    QCOMPARE(store.replacedPath(), target);
    QCOMPARE(FileSystem::freeBackupPath(store.replacedPath()), target + ".bak");

    const LinkStore::SaveOutcome saved = store.save(ListedTexts({"a", "b"}),
                                                    ListedTexts({"x", "y"}),
                                                    LinkStore::Original::KeepAsBackup);
    QVERIFY2(saved.saved, qPrintable(saved.errorString));
    QCOMPARE(saved.backupPath, target + ".bak");
    QVERIFY(QFileInfo(fixture.path()).isSymLink());
    QCOMPARE(LinkFileFixture::readFile(target), TwoLinks);
    QCOMPARE(LinkFileFixture::readFile(target + ".bak"), QByteArray("1\r\n1,\"a\",\"x\"\r\n2,\"b\""));
    // The backup went into "elsewhere", beside the target; the folder that holds the link has
    // gained nothing.
    QCOMPARE(entriesOf(fixture.dirPath()), (QStringList{"elsewhere", "Tovrane.txt"}));
}

// A null array in the first two columns stands for no file at all. sameTime says whether the new
// file gets the modification time of the old one, and has no effect when nothing is written.
// asLoaded is the answer expected from isAsLoaded().
void TestLinkFilePlaces::seesWhatAnotherProgramDid_data()
{
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<bool>("sameTime");
    QTest::addColumn<bool>("asLoaded");

    QTest::newRow("nothing") << TwoLinks << TwoLinks << true << true;
    // A new time alone is no change: with equal bytes the answer has to stay true, so the content
    // must decide.
    QTest::newRow("the same bytes written again at another time")
        << TwoLinks << TwoLinks << false << true;
    QTest::newRow("a record added") << TwoLinks << ThreeLinks << false << false;
    // Read with a look ahead at the mark, or twice to find the encoding: the
    // hash taken while loading must still be of every byte, once.
    const QByteArray marked = "\xEF\xBB\xBF" + TwoLinks;
    QTest::newRow("with a byte-order mark, written again at another time")
        << marked << marked << false << true;
    // A lone 0xE9 followed by a quote is not valid UTF-8, so this text has to be read as something
    // else.
    const QByteArray windows1252("1\r\n1,\"caf\xE9\",\"x\"\r\n");
    QTest::newRow("Windows-1252, written again at another time")
        << windows1252 << windows1252 << false << true;
    // The text holds a single x, the URL, so one byte differs and the size stays the same.
    QTest::newRow("Windows-1252, a letter changed, same size and time")
        << windows1252 << QByteArray(windows1252).replace('x', 'y') << true << false;
    // About 208 kB for the 5000 records, so that the hash has to be put together from several
    // reads.
    QByteArray large;
    for (int i = 0; i < 5000; ++i)
        large += "1,\"name " + QByteArray::number(i) + "\",\"https://example.org/" + QByteArray::number(i) + "\"\r\n";
    large.prepend("5000\r\n");
    QTest::newRow("many pieces, written again at another time") << large << large << false << true;
    // Counted from the end, size() - 3 is the closing quote in front of the last CR LF. Putting
    // one byte in the place of one keeps the size, so only a hash that reaches the end of the file
    // notices.
    QTest::newRow("many pieces, the last byte changed")
        << large << QByteArray(large).replace(large.size() - 3, 1, "Q") << true << false;
    // About 1.7 MB, for content far beyond the first pieces read.
    QByteArray larger;
    for (int i = 0; i < 40000; ++i)
        larger += "1,\"name " + QByteArray::number(i) + "\",\"https://example.org/" + QByteArray::number(i) + "\"\r\n";
    larger.prepend("40000\r\n");
    QTest::newRow("megabytes, written again at another time") << larger << larger << false << true;
    QTest::newRow("megabytes, a byte changed far in")
        << larger << QByteArray(larger).replace(larger.size() - 3, 1, "Q") << true << false;
    QTest::newRow("a letter changed, same size and time")
        << TwoLinks << QByteArray(TwoLinks).replace("\"b\"", "\"c\"") << true << false;
    // The last three rows cover a file missing on one side or on both. Missing then and missing
    // now counts as unchanged.
    QTest::newRow("removed") << TwoLinks << QByteArray() << false << false;
    QTest::newRow("made where there was none") << QByteArray() << TwoLinks << false << false;
    QTest::newRow("still none") << QByteArray() << QByteArray() << false << true;
}

// Loads, lets "another program" remove and perhaps rewrite the file, then asks the store whether
// the file is still as loaded. In the row "a letter changed, same size and time" both files have
// 25 bytes and one modification time, so neither of these gives the change away.
void TestLinkFilePlaces::seesWhatAnotherProgramDid()
{
    QFETCH(QByteArray, loaded);
    QFETCH(QByteArray, outside);
    QFETCH(bool, sameTime);
    LinkFileFixture fixture;
    if (!loaded.isNull())
        fixture.write(loaded);
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Fingerprint fingerprint = loadInto(store, names, urls).fingerprint;

    // Has to be read before the file is removed. With no file there is no time to keep, so the
    // current one stands in.
    const QDateTime time = loaded.isNull() ? QDateTime::currentDateTime()
                                           : QFileInfo(fixture.path()).lastModified();
    // Removing first makes the next write create a new file instead of refilling the old one.
    // Where there is no file the call just returns false.
    QFile::remove(fixture.path());
    if (!outside.isNull()) {
        fixture.write(outside);
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds is more than the two-second steps in which FAT keeps modification times, so
        // the difference survives there as well. The file is closed at the end of this block,
        // before the store looks at it.
        QVERIFY(file.setFileTime(sameTime ? time : time.addSecs(-5),
                                 QFileDevice::FileModificationTime));
    }
    QTEST(store.isAsLoaded(fingerprint), "asLoaded");
}

void TestLinkFilePlaces::changeWithItsTimesSetBackIsSeen_data()
{
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<bool>("asLoaded");

    // One letter for another, so the size stays at 25 bytes. Both rows get the same times, which
    // leaves the content to decide.
    QTest::newRow("a letter changed") << QByteArray(TwoLinks).replace("\"b\"", "\"c\"") << false;
    QTest::newRow("the same bytes") << TwoLinks << true;
}

// Written in place and its times set back, as a copy that keeps them
// (cp -p) leaves it. Where the status-change time follows the modification
// time, as on exFAT, no time tells the change.
void TestLinkFilePlaces::changeWithItsTimesSetBackIsSeen()
{
    QFETCH(QByteArray, outside);
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    // An hour back, so that the time of the write itself cannot happen to equal the time set.
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto setTimesBack = [&fixture, &longAgo] { setTimes(fixture.path(), longAgo); };
    // Needed before the load as well: the fingerprint must hold the very time that is put back
    // after the change.
    setTimesBack();
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Fingerprint fingerprint = loadInto(store, names, urls).fingerprint;

    // Opened without Truncate, the file is overwritten from its start and stays the same file. The
    // 25 new bytes cover the 25 old ones, so no old tail is left.
    QFile file(fixture.path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(outside), outside.size());
    // Closing writes out what QFile still buffers. Were the times set first, this write would move
    // the modification time on again.
    file.close();
    setTimesBack();
    QTEST(store.isAsLoaded(fingerprint), "asLoaded");
}

// The size must come from the handle that is being read, not from the path. If the path were asked
// after another program's save, the size of the new file would be paired with the bytes of the old
// one.
void TestLinkFilePlaces::sizeIsOfTheOpenFile()
{
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    QFile file;
    QCOMPARE(FileSystem::openForReading(fixture.path(), file), Kind::Regular);
    QVERIFY(file.isOpen());

    // Another program's save puts a new file in its place.
    QSaveFile replacement(fixture.path());
    QVERIFY(replacement.open(QIODevice::WriteOnly));
    QCOMPARE(replacement.write(ThreeLinks), ThreeLinks.size());
    if (!replacement.commit())
        TOVRANE_SKIP("Here a file open for reading cannot be replaced");
    // The handle still belongs to the replaced file, which lives on without its name until it is
    // closed.
    QCOMPARE(file.size(), TwoLinks.size());
}

// A save returns the fingerprint of the file it wrote, so the store's own change is not later
// taken for someone else's. Writing other bytes afterwards shows that this fingerprint still
// notices a change from outside.
void TestLinkFilePlaces::ownSaveIsNoOutsideChange()
{
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    const LinkStore store(fixture.path());
    const LinkStore::SaveOutcome saved
        = store.save(ListedTexts({"a", "b", "c"}), ListedTexts({"x", "y", "z"}));
    QVERIFY(saved.saved);
    // Must hold before newFile is dereferenced in the next line.
    QVERIFY(saved.newFile);
    QVERIFY(store.isAsLoaded(*saved.newFile));
    fixture.write(TwoLinks);
    QVERIFY(!store.isAsLoaded(*saved.newFile));
}

// A save puts a new file at the path instead of writing into the old one. Written in place, the
// three links would show up under "other name.txt" as well.
void TestLinkFilePlaces::hardLinkedFileKeepsItsOtherNamesAndABackup()
{
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    const QString other = QDir(fixture.dirPath()).filePath("other name.txt");
#ifdef Q_OS_WIN
    QVERIFY(CreateHardLinkW(qUtf16Printable(other), qUtf16Printable(fixture.path()), nullptr));
#else
    QCOMPARE(::link(QFile::encodeName(fixture.path()).constData(),
                    QFile::encodeName(other).constData()),
             0);
#endif
    const LinkStore store(fixture.path());
    // Shows that the second name is really there, and that the later check for no other names can
    // fail at all.
    QVERIFY(FileSystem::hasOtherNames(store.filePath()));

    const LinkStore::SaveOutcome saved = store.save(ListedTexts({"a", "b", "c"}),
                                                    ListedTexts({"x", "y", "z"}),
                                                    LinkStore::Original::KeepAsBackup);
    QVERIFY(saved.saved);
    QCOMPARE(fixture.read(), ThreeLinks);
    QCOMPARE(LinkFileFixture::readFile(other), TwoLinks);
    QCOMPARE(LinkFileFixture::readFile(saved.backupPath), TwoLinks);
    // The path now belongs to the new file, which has one name; the old file goes on under the
    // other name and the backup's.
    QVERIFY(!FileSystem::hasOtherNames(store.filePath()));
}

// Tells a kept file from a copied one by its inode number, which a copy does not share while the
// original exists.
void TestLinkFilePlaces::keptOriginalStaysUnderItsOwnName()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Names of a file are counted here with a Unix call");
#else
    // The backup is the old file itself, not a copy of it: the same file,
    // and once the new file has taken the first name, this is its only one.
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(fixture.path()).constData(), &before), 0);
    const LinkStore::SaveOutcome saved
        = LinkStore(fixture.path())
              .save(ListedTexts({"a", "b", "c"}), ListedTexts({"x", "y", "z"}),
                    LinkStore::Original::KeepAsBackup);
    QVERIFY(saved.saved);
    struct stat backup;
    QCOMPARE(::stat(QFile::encodeName(saved.backupPath).constData(), &backup), 0);
    QCOMPARE(backup.st_ino, before.st_ino);
    // Were the link file's path still a name of the old file, the count would be 2.
    QCOMPARE(backup.st_nlink, nlink_t(1));
    QCOMPARE(LinkFileFixture::readFile(saved.backupPath), TwoLinks);
    QCOMPARE(fixture.read(), ThreeLinks);
#endif
}

void TestLinkFilePlaces::fileWithNoRoomForAnotherNameIsCopied()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Names of a file are made here with a Unix call");
#else
    // Where the file system gives a file no further name, the backup is a
    // copy, made before the new file takes the old one's name.
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    // The many names get a folder of their own, apart from the link file and its backup, so they
    // can be removed in one go.
    const QDir names(QDir(fixture.dirPath()).filePath("names"));
    QVERIFY(QDir().mkpath(names.path()));
    const QByteArray original = QFile::encodeName(fixture.path());
    bool full = false;
    // Adds names until link() fails. EMLINK sets full and so ends the loop; any other error breaks
    // off with full still false and leads to the skip. ext4, for one, allows a file 65000 names,
    // so 70000 tries are enough to reach its limit.
    for (int i = 0; i < 70000 && !full; ++i) {
        const QByteArray name = QFile::encodeName(names.filePath(QString::number(i)));
        if (::link(original.constData(), name.constData()) != 0) {
            full = errno == EMLINK;
            if (!full)
                break;
        }
    }
    if (!full) {
        // Tens of thousands of names may have been made by now, so they go before the test is
        // skipped.
        QDir(names).removeRecursively();
        TOVRANE_SKIP("This file system has no small limit to a file's names");
    }
    struct stat before;
    QCOMPARE(::stat(original.constData(), &before), 0);

    const LinkStore::SaveOutcome saved
        = LinkStore(fixture.path())
              .save(ListedTexts({"a", "b", "c"}), ListedTexts({"x", "y", "z"}),
                    LinkStore::Original::KeepAsBackup);
    QVERIFY2(saved.saved, qPrintable(saved.errorString));
    QCOMPARE(LinkFileFixture::readFile(saved.backupPath), TwoLinks);
    struct stat backup;
    QCOMPARE(::stat(QFile::encodeName(saved.backupPath).constData(), &backup), 0);
    // Another inode number means the backup is a file of its own, the opposite of what
    // keptOriginalStaysUnderItsOwnName() expects where a further name can be had.
    QVERIFY(backup.st_ino != before.st_ino);
    QCOMPARE(fixture.read(), ThreeLinks);
    QVERIFY(QDir(names).removeRecursively());
#endif
}

// The replaced file is a new one and would get the owner, group and mode of whoever saves. The
// test gives the old file others and expects them on the new one.
void TestLinkFilePlaces::ownerAndGroupAreKept()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Owners are a Unix matter here");
#else
    LinkFileFixture fixture;
    fixture.write(TwoLinks);
    const QByteArray native = QFile::encodeName(fixture.path());
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    // Giving a file to another user takes root's rights, so only a run as root checks the owner.
    // Other users may just pass a file to a group they belong to, so they look for one that
    // differs from their current group.
    if (owner == 0) {
        // Root saving a user's file.
        owner = 65534;
        group = 65534;
    } else {
        gid_t groups[64];
        // On failure the count is -1, for instance with more than 64 groups. The loop then does
        // not run, the group stays the same and the test is skipped.
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i) {
            if (groups[i] != group) {
                group = groups[i];
                break;
            }
        }
        if (group == ::getegid())
            TOVRANE_SKIP("The user belongs to no second group to give the file");
    }
    QCOMPARE(::chown(native.constData(), owner, group), 0);
    QCOMPARE(::chmod(native.constData(), 0640), 0);

    const LinkStore::SaveOutcome saved
        = LinkStore(fixture.path()).save(ListedTexts({"a"}), ListedTexts({"x"}));
    QVERIFY2(saved.saved, qPrintable(saved.errorString));
    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    // st_mode also holds the file type, which the mask takes off: 0100640 & 07777 is 0640. With
    // the common umask of 022 a new file would have 0644, so 0640 shows that the mode was carried
    // over.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(fixture.read(), QByteArray("1\r\n1,\"a\",\"x\"\r\n"));
#endif
}

// place says which path the problem must name: none, the folder or the file. A read-only folder is
// named whether or not the file exists, since a save has to create a file in it.
void TestLinkFilePlaces::writeProblemNamesThePlace_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<QString>("place");

    QTest::newRow("writable, no file yet") << false << false << false << "";
    QTest::newRow("writable, with its file") << true << false << false << "";
    QTest::newRow("read-only folder, no file yet") << false << true << false << "folder";
    QTest::newRow("read-only folder, with its file") << true << true << false << "folder";
    // The folder alone would let a new file take the old one's name. The file being read-only must
    // still count as a problem.
    QTest::newRow("read-only file") << true << false << true << "file";
}

void TestLinkFilePlaces::writeProblemNamesThePlace()
{
#ifndef Q_OS_LINUX
    TOVRANE_SKIP("Places are made read-only here the Linux way");
#else
    QFETCH(bool, fileExists);
    QFETCH(bool, folderReadOnly);
    QFETCH(bool, fileReadOnly);
    QFETCH(QString, place);
    LinkFileFixture fixture;
    const QString folder = QDir(fixture.dirPath()).filePath("place");
    QVERIFY(QDir().mkdir(folder));
    const QString path = QDir(folder).filePath("Tovrane.txt");
    if (fileExists)
        LinkFileFixture::writeFile(path, TwoLinks);
    // Both holders are declared after the fixture and so are destroyed before it, while its folder
    // still exists.
    std::unique_ptr<ReadOnlyPlace> readOnlyFile;
    if (fileReadOnly)
        readOnlyFile = std::make_unique<ReadOnlyPlace>(path);
    std::unique_ptr<ReadOnlyPlace> readOnlyFolder;
    if (folderReadOnly)
        readOnlyFolder = std::make_unique<ReadOnlyPlace>(folder);
    if ((readOnlyFile && !readOnlyFile->applied()) || (readOnlyFolder && !readOnlyFolder->applied()))
        TOVRANE_SKIP("This file system cannot make the place read-only");

    const LinkStore store(path);
    const FileSystem::WriteProblem problem = FileSystem::writeProblem(store.replacedPath());
    // Turns the word from the table into a real path: "folder" gives the folder, "file" falls
    // through to the file's path, and an empty word expects an empty place.
    const QString expected = place.isEmpty() ? QString() : place == "folder" ? folder : path;
    QCOMPARE(problem.place, expected);
    // A reason comes with a place and not without one.
    QCOMPARE(problem.reason.isEmpty(), place.isEmpty());
    // Told truly: the save fails for the same place.
    const LinkStore::SaveOutcome saved = store.save(ListedTexts({"a"}), ListedTexts({"x"}));
    QCOMPARE(saved.saved, place.isEmpty());
#endif
}

// Starts a QCoreApplication and no GUI, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLinkFilePlaces)
#include "tst_link_file_places.moc"
