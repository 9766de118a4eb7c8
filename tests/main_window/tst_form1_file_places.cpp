/*
 * Tests what the window does when its link file is changed by another program, has a second hard
 * link, is a FIFO, or lies in a read-only place. Each test prepares the file, opens a window on
 * it, adds a link where a change is needed, and closes the window to set off the save. It then
 * checks the files on disk together with the messages recorded by the fixture's messenger. Answers
 * for failed saves are queued when the fixture is built and used up in order, one per question.
 * Tests that need Unix or Linux calls are skipped on other systems.
 */
#include "read_only_place.h"
#include "skip.h"
#include "window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using Choice = Messenger::SaveFailedChoice;

namespace {

// The file format in its smallest form: a line with the number of records, then one record with
// its number, name and URL, each line ended by CR LF.
const QByteArray OneLink("1\r\n1,\"a\",\"x\"\r\n");

// Hidden entries are listed so that a leftover journal or temporary file would show up whatever
// its name, and System brings in entries such as FIFOs.
QStringList filesIn(const QString &dirPath)
{
    return QDir(dirPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                   | QDir::NoDotAndDotDot);
}

} // namespace

class TestForm1FilePlaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outsideEditIsKeptAndTold_data();
    void outsideEditIsKeptAndTold();
    void hardLinkedFileIsTold();
    void fifoIsToldAndLeftAlone();
    void readOnlyPlaceIsToldAtOpening_data();
    void readOnlyPlaceIsToldAtOpening();
};

// A null "outside" means the file is removed while the window is open. An empty "backup" means
// that no backup and no message are expected.
void TestForm1FilePlaces::outsideEditIsKeptAndTold_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<QStringList>("existingBackups");
    QTest::addColumn<QString>("backup");

    const QByteArray twoLinks("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n");
    QTest::newRow("nothing changed") << OneLink << OneLink << QStringList() << "";
    QTest::newRow("an editor adds a record") << OneLink << twoLinks << QStringList() << "Tovrane.txt.bak";
    // Swapping one letter leaves the length at 14 bytes, so a check of the size alone would miss
    // this edit.
    QTest::newRow("the same size, other bytes")
        << OneLink << QByteArray(OneLink).replace('x', 'z') << QStringList() << "Tovrane.txt.bak";
    // With the plain .bak name taken, the number goes before the suffix, giving .1.bak.
    QTest::newRow("the next free backup")
        << OneLink << twoLinks << QStringList{"Tovrane.txt.bak"} << "Tovrane.txt.1.bak";
    QTest::newRow("made while open") << QByteArray() << twoLinks << QStringList() << "Tovrane.txt.bak";
    QTest::newRow("removed while open") << OneLink << QByteArray() << QStringList() << "";
}

void TestForm1FilePlaces::outsideEditIsKeptAndTold()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, outside);
    QFETCH(QStringList, existingBackups);
    QFETCH(QString, backup);

    WindowFixture fixture(before);
    for (const QString &name : existingBackups)
        LinkFileFixture::writeFile(QDir(fixture.file.dirPath()).filePath(name), "earlier");
    fixture.nameBox()->setText("added");
    fixture.urlBox()->setText("in the window");
    // This adds a link, so the window has a change of its own to save on top of what is then done
    // to the file.
    fixture.button("Frequencyadd")->click();
    // Written over in place, as Notepad saves. Removed and made again at
    // once, it would under Wine be removed once more when the journal,
    // which reads the file after the first change, lets go of the old one.
    if (outside.isNull())
        QFile::remove(fixture.file.path());
    else
        fixture.file.write(outside);

    QVERIFY(fixture.window->close());
    // The saved file holds the window's list, not the outside edit: its first line is the number
    // of entries shown, and the added link is among them.
    QVERIFY(fixture.file.read().startsWith(QByteArray::number(fixture.nameList()->count()) + "\r\n"));
    QVERIFY(fixture.file.read().contains("\"added\",\"in the window\""));
    if (backup.isEmpty()) {
        QVERIFY(fixture.messenger.shown.isEmpty());
        // The whole folder is compared, so a journal left behind by the close would fail the test
        // as well as an unwanted backup.
        QCOMPARE(filesIn(fixture.file.dirPath()), QStringList{"Tovrane.txt"} + existingBackups);
        return;
    }
    // The backup must hold the other program's bytes exactly, and the one message must name the
    // file, the cause and the backup.
    QCOMPARE(LinkFileFixture::readFile(QDir(fixture.file.dirPath()).filePath(backup)), outside);
    QCOMPARE(fixture.messenger.shown.size(), 1);
    const QString text = fixture.messenger.shown.first().text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(fixture.file.path())), qPrintable(text));
    QVERIFY2(text.contains("another program"), qPrintable(text));
    QVERIFY2(text.contains(backup), qPrintable(text));

    // The window's own save is no outside change at the next close.
    fixture.window->show();
    // Had the window not noted the state of the file after its own save, this close would take
    // that save for another outside edit and show a second message.
    QVERIFY(fixture.window->close());
    QCOMPARE(fixture.messenger.shown.size(), 1);
}

void TestForm1FilePlaces::hardLinkedFileIsTold()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Hard links are made here with a Unix call");
#else
    WindowFixture fixture(OneLink);
    const QString other = QDir(fixture.file.dirPath()).filePath("shared.txt");
    // Gives the same file a second name before the window saves, so that both names lead to the
    // same data.
    QCOMPARE(::link(QFile::encodeName(fixture.file.path()).constData(),
                    QFile::encodeName(other).constData()),
             0);
    fixture.nameBox()->setText("b");
    fixture.urlBox()->setText("y");
    fixture.button("Frequencyadd")->click();

    QVERIFY(fixture.window->close());
    QCOMPARE(fixture.messenger.shown.size(), 1);
    const QString text = fixture.messenger.shown.first().text;
    QVERIFY2(text.contains("hard links"), qPrintable(text));
    QVERIFY2(text.contains("Tovrane.txt.bak"), qPrintable(text));
    // The second name still shows the old bytes while the link file has both links, so after the
    // save the two names no longer share one file. That parting is what the message tells the
    // user.
    QCOMPARE(LinkFileFixture::readFile(other), OneLink);
    QCOMPARE(fixture.file.readFile(fixture.file.path() + ".bak"), OneLink);
    QCOMPARE(fixture.file.read(), QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n"));
#endif
}

// Opening a FIFO for reading normally blocks until something opens it for writing, so the window
// has to notice the kind of file before it tries to read.
void TestForm1FilePlaces::fifoIsToldAndLeftAlone()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("FIFOs are a Unix matter");
#else
    LinkFileFixture folder;
    QCOMPARE(::mkfifo(QFile::encodeName(folder.path()).constData(), 0644), 0);
    // A window that waited on the FIFO would never come; the alarm ends the test.
    ::alarm(10);
    QElapsedTimer opening;
    opening.start();
    // The first close is answered with Cancel and the second with Discard, which is why the closes
    // below fail and then succeed.
    WindowFixture fixture(folder.path(), {Choice::Cancel, Choice::Discard});
    ::alarm(0);
    QVERIFY(opening.elapsed() < 5000);
    QTRY_COMPARE(fixture.messenger.shown.size(), 1);
    const QString told = fixture.messenger.shown.first().text;
    QVERIFY2(told.contains(QDir::toNativeSeparators(folder.path())), qPrintable(told));
    QVERIFY2(told.contains("not a regular file"), qPrintable(told));

    fixture.nameBox()->setText("a");
    fixture.urlBox()->setText("x");
    fixture.button("Frequencyadd")->click();
    QVERIFY(!fixture.window->close());
    QVERIFY(fixture.window->close());
    // One message at opening and one question for each of the two closes.
    QCOMPARE(fixture.messenger.shown.size(), 3);
    QVERIFY2(fixture.messenger.shown.at(1).text.contains("could not be saved"),
             qPrintable(fixture.messenger.shown.at(1).text));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(folder.path()).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    // No backup, journal or temporary file may be left beside the FIFO.
    QCOMPARE(filesIn(folder.dirPath()), QStringList{"Tovrane.txt"});
#endif
}

// The first column chooses whether the folder or the file itself is made read-only, the second
// whether a link is added before the close.
void TestForm1FilePlaces::readOnlyPlaceIsToldAtOpening_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("changed");
    QTest::newRow("read-only folder") << true << true;
    QTest::newRow("read-only file") << false << true;
    QTest::newRow("read-only folder, nothing changed") << true << false;
    QTest::newRow("read-only file, nothing changed") << false << false;
}

void TestForm1FilePlaces::readOnlyPlaceIsToldAtOpening()
{
#ifndef Q_OS_LINUX
    TOVRANE_SKIP("Places are made read-only here the Linux way");
#else
    QFETCH(bool, folder);
    QFETCH(bool, changed);
    LinkFileFixture file;
    file.write(OneLink);
    // Made after the file is written and before the window opens. Locals are destroyed in reverse
    // order, so the window goes before this object does.
    const ReadOnlyPlace readOnly(folder ? file.dirPath() : file.path());
    if (!readOnly.applied())
        TOVRANE_SKIP("This file system cannot make the place read-only");
    WindowFixture fixture(file.path(), {Choice::Retry, Choice::Cancel, Choice::Discard});
    QTRY_COMPARE(fixture.messenger.shown.size(), 1);
    const QString told = fixture.messenger.shown.first().text;
    const QString place = folder ? file.dirPath() : file.path();
    QVERIFY2(told.contains(QDir::toNativeSeparators(place) + ": "), qPrintable(told));
    // Root passes ordinary permission checks and meets a different system error, so the expected
    // text depends on the user running the test.
    QVERIFY2(told.contains(::geteuid() == 0 ? "Operation not permitted" : "Permission denied"),
             qPrintable(told));
    // Told once.
    fixture.window->hide();
    fixture.window->show();
    // Gives a message that is posted through the event loop the time to appear, so that the
    // unchanged count means something.
    QTest::qWait(50);
    QCOMPARE(fixture.messenger.shown.size(), 1);

    if (!changed) {
        // Nothing to lose, nothing to ask.
        QVERIFY(fixture.window->close());
        QCOMPARE(fixture.messenger.shown.size(), 1);
        QCOMPARE(file.read(), OneLink);
        return;
    }
    // With a link added the close still asks, and a retry asks again.
    fixture.nameBox()->setText("a");
    fixture.urlBox()->setText("x");
    fixture.button("Frequencyadd")->click();
    QVERIFY(!fixture.window->close());
    // The opening message, the question answered with Retry, and the one answered with Cancel make
    // three. The next close is answered with Discard and brings the fourth.
    QCOMPARE(fixture.messenger.shown.size(), 3);
    QVERIFY(fixture.window->close());
    QCOMPARE(fixture.messenger.shown.size(), 4);
    QCOMPARE(file.read(), OneLink);
#endif
}

QTEST_MAIN(TestForm1FilePlaces)
#include "tst_form1_file_places.moc"
