/*
 * Tests the window's side of the journal, the file next to the link file that keeps changes until
 * a save. The helpers make changes through the real boxes, lists and buttons, and the tests then
 * look at three things: the messages shown, whether the journal exists, and the bytes of the link
 * file. A folder object or a failing store is created before the window that uses it, so it also
 * outlives that window. One test drops a window without closing it and opens a second on the same
 * folder, which has to bring the changes back.
 */
#include "failing_store.h"
#include "link_files.h"
#include "window_fixture.h"

#include <QDir>
#include <QTest>

using Choice = Messenger::SaveFailedChoice;
using LinkFiles::ThreeLinks;

namespace {

void add(const WindowFixture &fixture, const QString &name, const QString &url)
{
    fixture.nameBox()->setText(name);
    fixture.urlBox()->setText(url);
    QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);
}

// Picks the entry through the name list, then replaces only the URL. The name box keeps what the
// pick put there, so the entry's name stays the same.
void edit(const WindowFixture &fixture, int position, const QString &url)
{
    clickEntry(fixture.nameList(), position);
    fixture.urlBox()->setText(url);
    QTest::mouseClick(fixture.button("Frequencyedit"), Qt::LeftButton);
}

// Picks through the URL list, where the edit helper uses the name list, so both lists are
// exercised as a way to choose an entry.
void remove(const WindowFixture &fixture, int position)
{
    clickEntry(fixture.urlList(), position);
    QTest::mouseClick(fixture.button("Frequencydelete"), Qt::LeftButton);
}

} // namespace

// What the list-keeping decides about the journal and the save is tested
// without a window in tst_link_keeping; here, that the window shows what it
// reports and carries out what the user answers.
class TestForm1Journal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRunThatDidNotCloseIsToldOnceTheWindowIsUp();
    void aSessionWithoutChangesMakesNoJournal();
    void theAnswerToAFailedSaveIsCarriedOut_data();
    void theAnswerToAFailedSaveIsCarriedOut();
    void aJournalThatCannotBeWrittenIsToldOnce();
    void withoutTheLockTheUserIsTold();

private:
    // The suffix goes behind the full file name, extension included, and the journal lies in the
    // same folder as the link file.
    static QString journalOf(const QString &linkFile)
    {
        return linkFile + QStringLiteral(".journal");
    }
};

// The window goes as a crash would take it, without its close; the next
// window on the folder shows the list with every change, says so once, and
// its close saves them and ends the journal.
void TestForm1Journal::aRunThatDidNotCloseIsToldOnceTheWindowIsUp()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    QStringList names, urls;
    {
        WindowFixture crashing(folder.path());
        // The new link goes to position 3, behind the three already there, and the removal below
        // takes that same link away again. The list ends with three entries, the first with a new
        // URL.
        add(crashing, QStringLiteral("Added"), QStringLiteral("https://added.example"));
        edit(crashing, 0, QStringLiteral("new \"url\""));
        remove(crashing, 3);
        // The lists are copied now because the window that holds them is destroyed at the end of
        // this block.
        names = crashing.nameList()->texts().toStringList();
        urls = crashing.urlList()->texts().toStringList();
        QVERIFY(crashing.messenger.shown.isEmpty());
        QVERIFY(QFile::exists(journalOf(folder.path())));
        // Destroying the window without calling close() skips the save, so the journal is all that
        // remains of the changes.
        crashing.window.reset();
    }
    // The link file is still as it was at the start, which shows that the list in the next window
    // can come only from the file and the journal together.
    QCOMPARE(folder.read(), ThreeLinks);

    WindowFixture next(folder.path());
    QCOMPARE(next.nameList()->texts().toStringList(), names);
    QCOMPARE(next.urlList()->texts().toStringList(), urls);
    QTRY_COMPARE(next.messenger.shown.size(), 1);
    QVERIFY2(next.messenger.texts().first().startsWith(
                 QStringLiteral("Tovrane was not closed properly last time. The 3 changes made "
                                "then (1 added, 1 changed, 1 deleted)")),
        qPrintable(next.messenger.texts().first()));
    QVERIFY(next.window->close());
    QCOMPARE(next.messenger.shown.size(), 1);
    // A quote inside a field is written twice, so the URL new "url" gets two quotes at each inner
    // place, and the closing quote of the field follows the last pair.
    QCOMPARE(folder.read(),
        QByteArray("3\r\n1,\"a\",\"new \"\"url\"\"\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n"));
    QVERIFY(!QFile::exists(journalOf(folder.path())));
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
    // Each of the two buttons has answered with a message of its own, so the clicks did arrive and
    // were turned down.
    QCOMPARE(fixture.messenger.shown.size(), 2);
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    QVERIFY(fixture.window->close());
    // Hidden files are listed too, so that no kind of leftover goes unseen.
    QCOMPARE(QDir(folder.dirPath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Tovrane.txt") });
}

// The columns give the queued answers, whether the close goes through, whether the journal is
// still there afterwards, and the bytes of the link file. Keeping the window open and keeping the
// journal go together: the changes are still unsaved only after Cancel.
void TestForm1Journal::theAnswerToAFailedSaveIsCarriedOut_data()
{
    QTest::addColumn<QList<Choice>>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("journalAfter");
    QTest::addColumn<QByteArray>("fileAfter");
    const QByteArray changed(
        "4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n");
    QTest::newRow("cancel keeps it")
        << QList<Choice> { Choice::Cancel } << false << true << ThreeLinks;
    // Just one save is set to fail, so the second attempt succeeds and a single answer is enough.
    QTest::newRow("retry that saves ends it")
        << QList<Choice> { Choice::Retry } << true << false << changed;
    QTest::newRow("discard drops it")
        << QList<Choice> { Choice::Discard } << true << false << ThreeLinks;
}

void TestForm1Journal::theAnswerToAFailedSaveIsCarriedOut()
{
    QFETCH(QList<Choice>, answers);
    QFETCH(bool, closed);
    QFETCH(bool, journalAfter);
    QFETCH(QByteArray, fileAfter);
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    // The fixture takes a pointer to the store, so the store has to be declared first to outlive
    // it.
    FailingStore store(folder.path());
    store.failingSaves = 1;
    WindowFixture fixture(&store, answers);
    add(fixture, QStringLiteral("d"), QStringLiteral("w"));
    QCOMPARE(fixture.window->close(), closed);
    // One question in each row: Cancel and Discard end the matter, and the retry does not fail
    // again.
    QCOMPARE(fixture.messenger.shown.size(), 1);
    const QString question = fixture.messenger.texts().first();
    QVERIFY2(question.startsWith(
                 QStringLiteral("The links could not be saved to %1: No space left on device")
                     .arg(QDir::toNativeSeparators(folder.path()))),
        qPrintable(question));
    QCOMPARE(fixture.window->isVisible(), !closed);
    QCOMPARE(QFile::exists(journalOf(folder.path())), journalAfter);
    QCOMPARE(folder.read(), fileAfter);
}

// A change's notice is shown as the change is made, and nothing when the
// list-keeping has nothing to say.
void TestForm1Journal::aJournalThatCannotBeWrittenIsToldOnce()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    WindowFixture fixture(folder.path());
    // A folder under the journal's name keeps a file from being written there. It is made after
    // the window has opened and before the first change, so the trouble is met while a change is
    // being recorded.
    QVERIFY(QDir(folder.dirPath()).mkdir(QStringLiteral("Tovrane.txt.journal")));
    add(fixture, QStringLiteral("d"), QStringLiteral("w"));
    QCOMPARE(fixture.messenger.shown.size(), 1);
    QVERIFY2(fixture.messenger.texts().first().startsWith(
                 QStringLiteral("Tovrane cannot keep the changes in ")),
        qPrintable(fixture.messenger.texts().first()));
    QVERIFY(fixture.messenger.texts().first().contains(
        QStringLiteral("a crash or power cut before then would lose them")));
    remove(fixture, 0);
    add(fixture, QStringLiteral("e"), QStringLiteral("v"));
    // Two more changes bring no further notice. The count of links is 3 + 1 - 1 + 1 = 4, so the
    // changes themselves went through without a journal.
    QCOMPARE(fixture.messenger.shown.size(), 1);
    QCOMPARE(fixture.nameList()->count(), 4);
    QVERIFY(fixture.window->close());
    QCOMPARE(folder.read(),
        QByteArray("4\r\n1,\"b\",\"y\"\r\n2,\"c\",\"z\"\r\n3,\"d\",\"w\"\r\n4,\"e\",\"v\"\r\n"));
    // The folder in the journal's place is still there, so neither the failed writes nor the save
    // at closing cleared it away.
    QVERIFY(QFileInfo(journalOf(folder.path())).isDir());
}

// The window hands the list-keeping the lock it could not hold: no journal,
// and the user is told so.
void TestForm1Journal::withoutTheLockTheUserIsTold()
{
    const LinkFileFixture folder;
    folder.write(ThreeLinks);
    RecordingMessenger messenger;
    // The window is built by hand here, because this test sets the journal and lock fields of the
    // services itself. The messenger is declared before the window, which keeps a pointer to it
    // through these services.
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
    auto *const nameBox = window.findChild<QLineEdit *>(QStringLiteral("Frequencytext"));
    auto *const urlBox = window.findChild<QLineEdit *>(QStringLiteral("Durationtext"));
    // Checked before use, since findChild returns null when no child has that name and type.
    QVERIFY(nameBox && urlBox);
    nameBox->setText(QStringLiteral("d"));
    urlBox->setText(QStringLiteral("w"));
    QTest::mouseClick(
        window.findChild<QPushButton *>(QStringLiteral("Frequencyadd")), Qt::LeftButton);
    QCOMPARE(window.findChild<SimpleComboBox *>(QStringLiteral("Frequencylist"))->count(), 4);
    QVERIFY(!QFile::exists(journalOf(folder.path())));
    // Without a journal the close is the one moment at which the added link reaches the disk.
    QVERIFY(window.close());
    QCOMPARE(folder.read(),
        QByteArray("4\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n3,\"c\",\"z\"\r\n4,\"d\",\"w\"\r\n"));
}

QTEST_MAIN(TestForm1Journal)
#include "tst_form1_journal.moc"
