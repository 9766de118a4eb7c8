/*
 * Tests how the window opens a link file that it can read only in part or not at all. The table
 * gives raw file bytes, the names that should still be listed, and whether the user must be told
 * that something was left out. For such a file the message comes at opening, but the backup is
 * made only by the save at closing. Two further tests cover a backup name that is already taken
 * and a folder standing where the file should be.
 */
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestForm1IncompleteFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toldOnceAndKeptAsBackup_data();
    void toldOnceAndKeptAsBackup();
    void anExistingBackupIsNeverReplaced();
    void aFileThatCannotBeOpenedIsToldAndNotLost();
};

// A row counts as incomplete when saving the list would lose something the file holds or claims to
// hold. The good records before the damage are still expected in the list.
void TestForm1IncompleteFile::toldOnceAndKeptAsBackup_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("incomplete");

    QTest::newRow("complete") << QByteArray("1\r\n1,\"a\",\"x\"\r\n") << QStringList{"a"} << false;
    QTest::newRow("count larger than the records: a file cut short")
        << QByteArray("5\r\n1,\"a\",\"x\"\r\n") << QStringList{"a"} << true;
    // An empty file holds nothing that could be lost, so it counts as complete and gets no
    // message.
    QTest::newRow("empty file") << QByteArray("") << QStringList() << false;
    QTest::newRow("count not a number") << QByteArray("many\r\n1,\"a\",\"x\"\r\n") << QStringList()
                                        << true;
    QTest::newRow("record cut short") << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b\"\r\n")
                                      << QStringList{"a"} << true;
    QTest::newRow("quote never closes") << QByteArray("2\r\n1,\"a\",\"x\"\r\n2,\"b,\"y\r\n")
                                        << QStringList{"a"} << true;
    // The count rules: the second record is left out of the list although it is well formed, and
    // the file therefore counts as incomplete.
    QTest::newRow("records beyond the count")
        << QByteArray("1\r\n1,\"a\",\"x\"\r\n2,\"b\",\"y\"\r\n") << QStringList{"a"} << true;
    QTest::newRow("negative count") << QByteArray("-1\r\n1,\"a\",\"x\"\r\n") << QStringList() << true;
    QTest::newRow("text after a closing quote")
        << QByteArray("1\r\n1,\"A\"junk,\"url\"tail\r\n") << QStringList{"A"} << true;
    // Both links are listed, yet the file is incomplete because the extra field has no place in
    // the list and would be gone after a save.
    QTest::newRow("an extra field") << QByteArray("2\r\n1,\"a\",\"x\",\"more\"\r\n2,\"b\",\"y\"\r\n")
                                    << QStringList{"a", "b"} << true;
    // The byte E9 is not valid UTF-8 here but is an e with an acute accent in Windows-1252, so the
    // text can be read whole.
    QTest::newRow("Windows-1252 from another system loses nothing")
        << QByteArray("1\r\n1,\"Caf\xE9\",\"x\"\r\n") << QStringList{QStringLiteral(u"Café")}
        << false;
    QTest::newRow("broken UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF" "1\r\n1,\"Caf\xE9\",\"x\"\r\n")
        << QStringList{QStringLiteral(u"Caf\uFFFD")} << true;
#ifdef Q_OS_WIN
    // Read in Windows' own code page (1252 under the tests), the file is whole.
    const bool partlyUtf8IsIncomplete = false;
#else
    const bool partlyUtf8IsIncomplete = true;
#endif
    QTest::newRow("partly UTF-8, partly not")
        << QByteArray("2\r\n1,\"Caf\xC3\xA9\",\"x\"\r\n2,\"Caf\xE9\",\"y\"\r\n")
        << QStringList{QStringLiteral(u"CafÃ©"), QStringLiteral(u"Café")} << partlyUtf8IsIncomplete;
}

void TestForm1IncompleteFile::toldOnceAndKeptAsBackup()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, incomplete);

    WindowFixture fixture(bytes);
    QTEST(fixture.nameList()->texts().toStringList(), "names");
    const QString backup = fixture.file.path() + ".bak";
    if (incomplete) {
        // The message is waited for, as it may come only once the event loop runs.
        QTRY_COMPARE(fixture.messenger.shown.size(), 1);
        const QString text = fixture.messenger.shown.first().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(fixture.file.path())), qPrintable(text));
        QVERIFY2(text.contains("Tovrane.txt.bak"), qPrintable(text));
    }
    // Showing the window again does not tell again.
    fixture.window->hide();
    fixture.window->show();
    QTest::qWait(50);
    QCOMPARE(fixture.messenger.shown.size(), incomplete ? 1 : 0);
    // Opening and showing must leave the folder as it was; the backup belongs to the save.
    QVERIFY(!QFileInfo::exists(backup));

    QVERIFY(fixture.window->close());
    QCOMPARE(QFileInfo::exists(backup), incomplete);
    if (incomplete) {
        QFile kept(backup);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The backup is compared byte for byte, which a copy written back from decoded text would
        // not pass for the damaged rows.
        QCOMPARE(kept.readAll(), bytes);
    }
    QByteArray saved = fixture.file.read();
    // A saved file may start with a byte-order mark, which has to go before the count can be
    // compared. For the empty file the count is 0, so its close must have written "0" and a line
    // end.
    if (saved.startsWith("\xEF\xBB\xBF"))
        saved.remove(0, 3);
    QVERIFY(saved.startsWith(QByteArray::number(fixture.nameList()->count()) + "\r\n"));

    // Only the first save of the run keeps the original.
    fixture.window->show();
    QVERIFY(fixture.window->close());
    // The link file alone, or the link file and one backup. A second backup from the second close
    // would make three.
    QCOMPARE(QDir(fixture.file.dirPath()).entryList(QDir::Files).size(), incomplete ? 2 : 1);
}

void TestForm1IncompleteFile::anExistingBackupIsNeverReplaced()
{
    // The last line is no record, so this file counts as incomplete and its save needs a backup.
    const QByteArray original("1\r\n1,\"a\",\"x\"\r\ntrailing garbage\r\n");
    LinkFileFixture file;
    file.write(original);
    QFile earlier(file.path() + ".bak");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier backup");
    earlier.close();

    WindowFixture fixture(file.path());
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;
    QTRY_COMPARE(messenger.shown.size(), 1);
    // The message names the backup before it exists, so the name announced at opening and the one
    // used at closing have to agree.
    QVERIFY2(messenger.shown.first().text.contains("Tovrane.txt.1.bak"),
             qPrintable(messenger.shown.first().text));

    QVERIFY(window.close());
    QFile kept(file.path() + ".1.bak");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier backup"));
    // The save drops the trailing line, which now survives only in the backup.
    QCOMPARE(file.read(), QByteArray("1\r\n1,\"a\",\"x\"\r\n"));
}

void TestForm1IncompleteFile::aFileThatCannotBeOpenedIsToldAndNotLost()
{
    // A folder where the file should be is neither read nor replaced.
    LinkFileFixture file;
    QVERIFY(QDir(file.dirPath()).mkdir("Tovrane.txt"));
    // With a file inside, the folder cannot be removed by a plain directory removal, and the file
    // shows later that the contents were left alone.
    QFile inside(QDir(file.path()).filePath("inside"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    WindowFixture fixture(file.path(),
                          {Messenger::SaveFailedChoice::Cancel, Messenger::SaveFailedChoice::Discard});
    Form1 &window = *fixture.window;
    const RecordingMessenger &messenger = fixture.messenger;
    QTRY_COMPARE(messenger.shown.size(), 1);
    const QString opening = messenger.shown.first().text;
    QVERIFY2(opening.contains(QDir::toNativeSeparators(file.path())), qPrintable(opening));
    QVERIFY2(opening.contains("not a regular file"), qPrintable(opening));
    fixture.nameBox()->setText(QStringLiteral("new"));
    fixture.urlBox()->setText(QStringLiteral("https://new.example"));
    QTest::mouseClick(fixture.button("Frequencyadd"), Qt::LeftButton);

    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QVERIFY(window.close());
    // The message at opening, then one question per close: Cancel keeps the window open, Discard
    // lets it go.
    QCOMPARE(messenger.shown.size(), 3);
    QVERIFY2(messenger.shown.last().text.contains("not a regular file"),
             qPrintable(messenger.shown.last().text));
    QVERIFY(QFileInfo(file.path()).isDir());
    QVERIFY(inside.exists());
    // Nothing else may appear beside the folder, neither a backup nor a journal.
    QCOMPARE(QDir(file.dirPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"Tovrane.txt"});
}

QTEST_MAIN(TestForm1IncompleteFile)
#include "tst_form1_incomplete_file.moc"
