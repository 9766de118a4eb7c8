#include "failing_store.h"
#include "file_size_limit.h"
#include "read_only_place.h"
#include "window_fixture.h"

#include <QDir>
#include <QTest>

using Choice = Messenger::SaveFailedChoice;

namespace {

const QByteArray ThreeLinks("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");

void add(const WindowFixture &fixture, const QString &name, const QString &url)
{
    fixture.nameBox()->setText(name);
    fixture.urlBox()->setText(url);
    QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);
}

void edit(const WindowFixture &fixture, int position, const QString &url)
{
    clickEntry(fixture.nameList(), position);
    fixture.urlBox()->setText(url);
    QTest::mouseClick(fixture.button("Frequencyedit"), Qt::LeftButton);
}

void remove(const WindowFixture &fixture, int position)
{
    clickEntry(fixture.urlList(), position);
    QTest::mouseClick(fixture.button("Frequencydelete"), Qt::LeftButton);
}

} // namespace

class TestForm1Journal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRunThatDidNotCloseLosesNothing_data();
    void aRunThatDidNotCloseLosesNothing();
    void changesAfterTheRecoveryAreKeptToo();
    void aJournalOfAnotherListIsKeptAside();
    void aSessionWithoutChangesMakesNoJournal();
    void aFailedSaveKeepsTheJournalUntilASaveSucceeds_data();
    void aFailedSaveKeepsTheJournalUntilASaveSucceeds();
    void aSaveNotOnDiskKeepsTheJournal();
    void aJournalWhoseSaveIsInPlaceGoesWithoutAWord();
    void aFileOfTheSameSizeIsNotTheListLoaded();
    void aJournalWithoutAChangeGoesWithoutAWord();
    void textsComeBackByteForByte();
    void aDamagedJournalIsKeptAsideAndCounted_data();
    void aDamagedJournalIsKeptAsideAndCounted();
    void withoutTheLockTheUserIsTold();
    void aReadOnlyFolderShowsItsPendingJournal();
    void aJournalThatCannotBeWrittenIsToldOnce_data();
    void aJournalThatCannotBeWrittenIsToldOnce();
    void theJournalLiesBesideTheFileALinkLeadsTo();

private:
    static QString journalOf(const QString &linkFile)
    {
        return linkFile + QStringLiteral(".journal");
    }
};

void TestForm1Journal::aRunThatDidNotCloseLosesNothing_data()
{
    QTest::addColumn<QByteArray>("file"); // none when null
    QTest::addColumn<int>("edited");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("saved");

    const QString three = QStringLiteral("The 3 changes made then (1 added, 1 changed, 1 deleted)");
    QTest::newRow("no file, the added one edited and deleted")
        << QByteArray() << 0 << 0 << three << QByteArray("0\r\n");
    QTest::newRow("first edited, last deleted")
        << ThreeLinks << 0 << 3 << three
        << QByteArray("3\r\n1,\"a\",\"new \"\"url\"\"\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n");
    QTest::newRow("middle edited, middle deleted")
        << ThreeLinks << 1 << 2 << three
        << QByteArray("3\r\n1,\"a\",\"x\"\r\n2,\"b\",\"new "
                      "\"\"url\"\"\"\r\n3,\"Added\",\"https://added.example\"\r\n");
    QTest::newRow("last edited, first deleted")
        << ThreeLinks << 3 << 0 << three
        << QByteArray("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"Added\",\"new \"\"url\"\"\"\r\n");
}

// The window goes as a crash would take it, without its close; the next
// window on the folder shows the list with every change, says so once, and
// its close saves them and ends the journal.
void TestForm1Journal::aRunThatDidNotCloseLosesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(int, edited);
    QFETCH(int, deleted);
    QFETCH(QString, message);
    QFETCH(QByteArray, saved);
    const LinkFileFixture folder;
    if (!file.isNull())
        folder.write(file);
    QStringList names, urls;
    {
        WindowFixture crashing(folder.path());
        add(crashing, QStringLiteral("Added"), QStringLiteral("https://added.example"));
        edit(crashing, edited, QStringLiteral("new \"url\""));
        remove(crashing, deleted);
        names = crashing.nameList()->texts().toStringList();
        urls = crashing.urlList()->texts().toStringList();
        QVERIFY(crashing.messenger.shown.isEmpty());
        QVERIFY(QFile::exists(journalOf(folder.path())));
        crashing.window.reset();
    }
    QCOMPARE(folder.exists(), !file.isNull());
    if (!file.isNull())
        QCOMPARE(folder.read(), file);

    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(), names);
    QCOMPARE(next.urlList()->texts().toStringList(), urls);
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    QVERIFY2(next.messenger.texts().first().contains(message),
        qPrintable(next.messenger.texts().first()));
    QVERIFY(next.messenger.texts().first().startsWith(
        QStringLiteral("Tovrane was not closed properly last time.")));
    QVERIFY(next.window->close());
    QCOMPARE(next.messenger.shown.size(), 1);
    QCOMPARE(folder.read(), saved);
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

void TestForm1Journal::changesAfterTheRecoveryAreKeptToo()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    {
        WindowFixture first(folder.path());
        remove(first, 0);
        first.window.reset();
    }
    {
        WindowFixture second(folder.path());
        QTRY_COMPARE(second.messenger.shown.size(), 1);
        QVERIFY(second.messenger.texts().first().contains(
            QStringLiteral("The change made then (1 deleted) is back")));
        add(second, QStringLiteral("d"), QStringLiteral("w"));
        second.window.reset();
    }
    WindowFixture third(folder.path());
    QCOMPARE(third.nameList()->texts().toStringList(),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
    QTRY_COMPARE(third.messenger.shown.size(), 1);
    QVERIFY(third.messenger.texts().first().contains(
        QStringLiteral("The 2 changes made then (1 added, 1 deleted) are back")));
    QVERIFY(third.window->close());
    QCOMPARE(folder.read(), QByteArray("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n"));
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

// Another program, or another copy, wrote the file since: the journal's
// positions are of a list that is gone.
void TestForm1Journal::aJournalOfAnotherListIsKeptAside()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    {
        WindowFixture crashing(folder.path());
        remove(crashing, 1);
        crashing.window.reset();
    }
    const QByteArray journal = LinkFileFixture::readFile(journalOf(folder.path()));
    QVERIFY(!journal.isEmpty());
    const QByteArray other("3\r\n1,\"o\",\"p\"\r\n2,\"q\",\"r\"\r\n3,\"s\",\"t\"\r\n");
    folder.write(other);

    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(),
        (QStringList { QStringLiteral("o"), QStringLiteral("q"), QStringLiteral("s") }));
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    const QString text = next.messenger.texts().first();
    QVERIFY2(text.contains(QStringLiteral("The change made then is not made again, so that it does "
                                          "not land on the wrong link; it is kept in "
                                          "Tovrane.txt.journal.bak.")),
        qPrintable(text));
    QCOMPARE(LinkFileFixture::readFile(journalOf(folder.path()) + QStringLiteral(".bak")), journal);
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QVERIFY(next.window->close());
    QCOMPARE(folder.read(), other);
    QVERIFY(QFile::exists(journalOf(folder.path()) + QStringLiteral(".bak")));
}

void TestForm1Journal::aSessionWithoutChangesMakesNoJournal()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    WindowFixture fixture(folder.path());
    clickEntry(fixture.nameList(), 1);
    // An Edit and a Delete that change nothing, for want of a pick.
    fixture.nameBox()->clear();
    QTest::mouseClick(fixture.button("Frequencyedit"), Qt::LeftButton);
    QTest::mouseClick(fixture.button("Frequencydelete"), Qt::LeftButton);
    QCOMPARE(fixture.messenger.shown.size(), 2);
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QVERIFY(fixture.window->close());
    QCOMPARE(QDir(folder.dirPath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Tovrane.txt") });
}

void TestForm1Journal::aFailedSaveKeepsTheJournalUntilASaveSucceeds_data()
{
    QTest::addColumn<QList<Choice>>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("journalAfter");
    QTest::addColumn<QByteArray>("fileAfter");
    const QByteArray changed(
        "4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n");
    QTest::newRow("cancel keeps it")
        << QList<Choice> { Choice::Cancel } << false << true << ThreeLinks;
    QTest::newRow("retry that saves ends it")
        << QList<Choice> { Choice::Retry } << true << false << changed;
    QTest::newRow("discard drops it")
        << QList<Choice> { Choice::Discard } << true << false << ThreeLinks;
}

void TestForm1Journal::aFailedSaveKeepsTheJournalUntilASaveSucceeds()
{
    QFETCH(QList<Choice>, answers);
    QFETCH(bool, closed);
    QFETCH(bool, journalAfter);
    QFETCH(QByteArray, fileAfter);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.failingSaves = 1;
    WindowFixture fixture(&store, answers);
    add(fixture, QStringLiteral("d"), QStringLiteral("w"));
    QCOMPARE(fixture.window->close(), closed);
    QCOMPARE(fixture.messenger.shown.size(), 1);
    QCOMPARE(QFile::exists(journalOf(folder.path())), journalAfter);
    QCOMPARE(folder.read(), fileAfter);
    if (closed)
        return;
    // Still kept after the question: a crash now loses nothing either.
    add(fixture, QStringLiteral("e"), QStringLiteral("v"));
    fixture.window.reset();
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->count(), 5);
    QVERIFY(next.window->close());
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

// The file in place holds the changes so far, but is not known to be on
// disk: the journal stays while the question is up. Those made after the
// question are of that file, and come back onto it after a crash.
void TestForm1Journal::aSaveNotOnDiskKeepsTheJournal()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.unsyncedSaves = 1;
    const QByteArray fourLinks = ThreeLinks.left(1).replace('3', '4') + ThreeLinks.mid(1)
        + QByteArray("4,\"d\",\"w\"\r\n");
    {
        WindowFixture fixture(&store, { Choice::Cancel });
        add(fixture, QStringLiteral("d"), QStringLiteral("w"));
        QVERIFY(!fixture.window->close());
        QCOMPARE(folder.read(), fourLinks);
        QVERIFY(QFile::exists(journalOf(folder.path())));
        remove(fixture, 0);
        fixture.window.reset();
    }
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    QVERIFY2(
        next.messenger.texts().first().contains(QStringLiteral("The change made then (1 deleted)")),
        qPrintable(next.messenger.texts().first()));
    QVERIFY(next.window->close());
    QVERIFY(!QFile::exists(journalOf(folder.path())));
}

// Killed after the save put its file in place and before the journal went:
// the file holds every change, and the next start says nothing.
void TestForm1Journal::aJournalWhoseSaveIsInPlaceGoesWithoutAWord()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    FailingStore store(folder.path());
    store.unsyncedSaves = 1;
    {
        WindowFixture fixture(&store, { Choice::Cancel });
        add(fixture, QStringLiteral("d"), QStringLiteral("w"));
        remove(fixture, 0);
        QVERIFY(!fixture.window->close());
        fixture.window.reset();
    }
    const QByteArray saved("3\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n");
    QCOMPARE(folder.read(), saved);
    QVERIFY(QFile::exists(journalOf(folder.path())));
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QVERIFY(next.window->close());
    QVERIFY(next.messenger.shown.isEmpty());
    QCOMPARE(QDir(folder.dirPath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Tovrane.txt") });
}

// The list "a, c" is loaded; another program writes "c, a", of the same
// size, before the first change: a Delete of "a" must not come back as one
// of "c".
void TestForm1Journal::aFileOfTheSameSizeIsNotTheListLoaded()
{
    const LinkFileFixture folder;
    const QByteArray ac("2\r\n1,\"a\",\"x\"\r\n2,\"c\",\"z\"\r\n");
    const QByteArray ca("2\r\n1,\"c\",\"z\"\r\n2,\"a\",\"x\"\r\n");
    folder.write(ac);
    {
        WindowFixture crashing(folder.path());
        folder.write(ca);
        remove(crashing, 0);
        crashing.window.reset();
    }
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(), (QStringList { "c", "a" }));
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    QVERIFY2(next.messenger.texts().first().contains(QStringLiteral("no longer holds the list")),
        qPrintable(next.messenger.texts().first()));
    QVERIFY(QFile::exists(journalOf(folder.path()) + QStringLiteral(".bak")));
    QVERIFY(next.window->close());
    QCOMPARE(folder.read(), ca);
}

// A journal that holds no change has nothing of the user's to keep, on the
// file it was made on or another.
void TestForm1Journal::aJournalWithoutAChangeGoesWithoutAWord()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    {
        WindowFixture crashing(folder.path());
        add(crashing, QStringLiteral("d"), QStringLiteral("w"));
        crashing.window.reset();
    }
    // The opening line and the first record.
    const QByteArray journal = LinkFileFixture::readFile(journalOf(folder.path())).left(18 + 41);
    const QByteArray other("1\r\n1,\"o\",\"p\"\r\n");
    for (const QByteArray &file : { ThreeLinks, other }) {
        folder.write(file);
        LinkFileFixture::writeFile(journalOf(folder.path()), journal);
        WindowFixture next(folder.path());
        QVERIFY(!QFile::exists(journalOf(folder.path())));
        QVERIFY(next.window->close());
        QVERIFY(next.messenger.shown.isEmpty());
        QCOMPARE(folder.read(), file);
    }
    QCOMPARE(QDir(folder.dirPath()).entryList(QDir::Files | QDir::Hidden),
             QStringList { QStringLiteral("Tovrane.txt") });
}

void TestForm1Journal::textsComeBackByteForByte()
{
    const LinkFileFixture folder;
    const QString name = QStringLiteral("\uFEFFpasted");
    const QString url = QStringLiteral("https://a.example/") + QChar(0) + QStringLiteral("\rx");
    {
        WindowFixture crashing(folder.path());
        add(crashing, name, QStringLiteral("https://old.example/"));
        edit(crashing, 0, url);
        QCOMPARE(crashing.nameList()->texts().toStringList(), QStringList { name });
        crashing.window.reset();
    }
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(), QStringList { name });
    QCOMPARE(next.urlList()->texts().toStringList(), QStringList { url });
}

void TestForm1Journal::aDamagedJournalIsKeptAsideAndCounted_data()
{
    QTest::addColumn<int>("damagedAt"); // from the end
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("newJournal");
    // The journal ends in three Deletes of 8 + 1 + 8 + 8 bytes each.
    QTest::newRow("the first change")
        << 3 * 25 - 12 << QStringList { "a", "b", "c", "d" }
        << QStringLiteral("Tovrane was not closed properly last time. 3 changes could not be read "
                          "back from the journal, which is kept as Tovrane.txt.journal.bak.")
        << false;
    QTest::newRow("the middle change")
        << 2 * 25 - 12 << QStringList { "a", "b", "c" }
        << QStringLiteral("The change made then (1 deleted) is back in the list, and is saved to ")
        << true;
    QTest::newRow("the first record")
        << 3 * 25 + 20 << QStringList { "a", "b", "c", "d" }
        << QStringLiteral("Tovrane.txt.journal is not a journal of changes that Tovrane can "
                          "read, so none of the changes it may hold could be made again. It is "
                          "kept as Tovrane.txt.journal.bak.")
        << false;
}

// Nothing of the user's is removed: a journal with a damaged byte is kept
// aside, and the changes before the damage come back.
void TestForm1Journal::aDamagedJournalIsKeptAsideAndCounted()
{
    QFETCH(int, damagedAt);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QFETCH(bool, newJournal);
    const LinkFileFixture folder;
    const QByteArray four(
        "4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n");
    folder.write(four);
    {
        WindowFixture crashing(folder.path());
        remove(crashing, 3);
        remove(crashing, 0);
        remove(crashing, 0);
        crashing.window.reset();
    }
    QByteArray journal = LinkFileFixture::readFile(journalOf(folder.path()));
    journal[journal.size() - damagedAt] = char(journal.at(journal.size() - damagedAt) ^ 0x10);
    LinkFileFixture::writeFile(journalOf(folder.path()), journal);

    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(), names);
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    QVERIFY2(next.messenger.texts().first().contains(message),
        qPrintable(next.messenger.texts().first()));
    QCOMPARE(LinkFileFixture::readFile(journalOf(folder.path()) + QStringLiteral(".bak")), journal);
    QCOMPARE(QFile::exists(journalOf(folder.path())), newJournal);
    // The changes that came back are kept again, and a crash now loses none.
    next.window.reset();
    WindowFixture again(folder.path());
    QCOMPARE(again.nameList()->texts().toStringList(), names);
    QVERIFY(again.window->close());
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QVERIFY(QFile::exists(journalOf(folder.path()) + QStringLiteral(".bak")));
}

// Without the lock the window keeps no journal, says so, and makes a
// journal left there again on the list.
void TestForm1Journal::withoutTheLockTheUserIsTold()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    {
        WindowFixture crashing(folder.path());
        add(crashing, QStringLiteral("d"), QStringLiteral("w"));
        crashing.window.reset();
    }
    RecordingMessenger messenger;
    Form1::Services services;
    services.linkFilePath = folder.path();
    services.messenger = &messenger;
    services.journal = false;
    services.unheldLock = folder.dirPath() + QStringLiteral("/Tovrane.lock");
    Form1 window(services);
    window.show();
    QTRY_COMPARE(messenger.shown.size(), 1);
    const QString text = messenger.texts().first();
    QVERIFY2(text.contains(QStringLiteral("Tovrane.lock, which keeps a second Tovrane off the same "
                                          "list, so it keeps no journal: the links added, changed "
                                          "or deleted now are kept only until the window closes")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("The change made then (1 added) is back in the list")),
        qPrintable(text));
    QCOMPARE(window.findChild<SimpleComboBox *>(QStringLiteral("Frequencylist"))->count(), 4);
    QVERIFY(window.close());
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QCOMPARE(folder.read(),
        QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n"));
}

void TestForm1Journal::aJournalThatCannotBeWrittenIsToldOnce_data()
{
    QTest::addColumn<bool>("fullDisk"); // else a folder takes the journal's name
    QTest::newRow("a folder in its place") << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a full disk") << true;
#endif
}

void TestForm1Journal::aJournalThatCannotBeWrittenIsToldOnce()
{
    QFETCH(bool, fullDisk);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    WindowFixture fixture(folder.path());
    if (!fullDisk)
        QVERIFY(QDir(folder.dirPath()).mkdir(QStringLiteral("Tovrane.txt.journal")));
    {
#ifdef Q_OS_UNIX
        std::unique_ptr<FileSizeLimit> limit;
        if (fullDisk)
            limit = std::make_unique<FileSizeLimit>(20);
#endif
        add(fixture, QStringLiteral("d"), QStringLiteral("w"));
        QCOMPARE(fixture.messenger.shown.size(), 1);
        QVERIFY2(fixture.messenger.texts().first().startsWith(
                     QStringLiteral("Tovrane cannot keep the changes in ")),
            qPrintable(fixture.messenger.texts().first()));
        QVERIFY(fixture.messenger.texts().first().contains(
            QStringLiteral("a crash or power cut before then would lose them")));
        remove(fixture, 0);
        add(fixture, QStringLiteral("e"), QStringLiteral("v"));
    }
    QCOMPARE(fixture.messenger.shown.size(), 1);
    QCOMPARE(fixture.nameList()->count(), 4);
    QVERIFY(fixture.window->close());
    QCOMPARE(folder.read(),
        QByteArray("4\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n4,\"e\",\"v\"\r\n"));
    QCOMPARE(QFileInfo(journalOf(folder.path())).isDir(), !fullDisk);
}

void TestForm1Journal::theJournalLiesBesideTheFileALinkLeadsTo()
{
#ifdef Q_OS_UNIX
    const LinkFileFixture folder;
    const LinkFileFixture elsewhere;
    const QString target = elsewhere.dirPath() + QStringLiteral("/links.txt");
    LinkFileFixture::writeFile(target, ThreeLinks);
    QVERIFY(QFile::link(target, folder.path()));
    {
        WindowFixture crashing(folder.path());
        add(crashing, QStringLiteral("d"), QStringLiteral("w"));
        QVERIFY(QFile::exists(journalOf(target)));
        QVERIFY(!QFile::exists(journalOf(folder.path())));
        crashing.window.reset();
    }
    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->count(), 4);
    QVERIFY(next.window->close());
    QVERIFY(!QFile::exists(journalOf(target)));
    QVERIFY(QFileInfo(folder.path()).isSymLink());
#else
    QSKIP("Symbolic links are a Unix matter here.");
#endif
}

// Nothing can be saved there, but the crashed run's changes are shown and
// stay in the journal for a start that can save them.
void TestForm1Journal::aReadOnlyFolderShowsItsPendingJournal()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    {
        WindowFixture crashing(folder.path());
        add(crashing, QStringLiteral("d"), QStringLiteral("w"));
        crashing.window.reset();
    }
    const QByteArray journal = LinkFileFixture::readFile(journalOf(folder.path()));
    {
        const ReadOnlyPlace readOnly(folder.dirPath());
        if (!readOnly.applied())
            QSKIP("The folder cannot be made read-only here.");
        WindowFixture next(folder.path(), { Choice::Discard });
        QCOMPARE(next.nameList()->count(), 4);
        QTRY_COMPARE(next.messenger.shown.size(), 1);
        const QString text = next.messenger.texts().first();
        QVERIFY2(
            text.startsWith(QStringLiteral("Tovrane was not closed properly last time. The "
                                           "change made then (1 added) is back in the list, "
                                           "and stays in Tovrane.txt.journal until the list "
                                           "can be saved.\n\nTovrane cannot save the list in ")),
            qPrintable(text));
        QVERIFY(next.window->close());
    }
    QCOMPARE(folder.read(), ThreeLinks);
    QCOMPARE(LinkFileFixture::readFile(journalOf(folder.path())), journal);
}

QTEST_MAIN(TestForm1Journal)
#include "tst_form1_journal.moc"
