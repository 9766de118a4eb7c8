/*
 * Runs a link store against real files and compares what it writes byte for byte. In most tests a
 * store is built on a fixture's path, name and URL lists are saved or loaded through it, and the
 * raw file is then checked, so reading and writing are pinned down separately as well as together.
 * The saved form is a count line followed by numbered, quoted records, each line ending in CR LF.
 * Further tests cover failed saves, backups, the choice between 8-bit text and UTF-8, and telling
 * whether a file has changed since it was loaded.
 */
#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "listed_texts.h"

#include "skip.h"

#include <QDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using LinkFileFormat::ReadStatus;

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot named without that ending. Renaming one of such a pair means renaming the other.
class TestLinkStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingFileGivesEmptyListsAndSavesZero();
    void savesAndLoadsTwentyThousandLinks();
    void failedSaveLeavesOldFileUntouched();
    void folderInPlaceOfFileIsUnreadable();
    void keepsTheOriginalAsTheNextFreeBackup_data();
    void keepsTheOriginalAsTheNextFreeBackup();
    void eightBitCodePage_data();
    void eightBitCodePage();
    void eightBitCodePageReadsUtf8WithoutTheMark();
    void utf8CodePage_data();
    void utf8CodePage();
    void fileThatCannotBeReadAtTheCloseIsJudgedBySize_data();
    void fileThatCannotBeReadAtTheCloseIsJudgedBySize();
};

// Nothing is written before the load, so a missing file has to count as a complete, empty list and
// not as an error. Saving the empty lists then creates the file with its count line alone.
void TestLinkStore::missingFileGivesEmptyListsAndSavesZero()
{
    LinkFileFixture fixture;
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(store, names, urls);
    QCOMPARE(loaded.fingerprint.kind, FileSystem::Kind::Missing);
    QCOMPARE(loaded.status, ReadStatus::Complete);
    QVERIFY(names.entries.isEmpty());
    QVERIFY(urls.entries.isEmpty());

    QVERIFY(store.save(names, urls).saved);
    QCOMPARE(fixture.read(), QByteArray("0\r\n"));
}

void TestLinkStore::savesAndLoadsTwentyThousandLinks()
{
    LinkFileFixture fixture;
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    for (int i = 0; i < 20000; ++i) {
        names.entries.append(QStringLiteral("Link %1").arg(i));
        urls.entries.append(QStringLiteral("https://example.com/page/%1").arg(i));
    }
    QVERIFY(store.save(names, urls).saved);
    // Records are numbered from 1 while the loop counts from 0, so i = 19999 becomes record 20000,
    // the same number as the count on the first line.
    QVERIFY(fixture.read().startsWith("20000\r\n1,\"Link 0\",\"https://example.com/page/0\"\r\n"));
    QVERIFY(fixture.read().endsWith("20000,\"Link 19999\",\"https://example.com/page/19999\"\r\n"));

    ListedTexts loadedNames;
    ListedTexts loadedUrls;
    const LinkStore::Loaded loaded = loadInto(store, loadedNames, loadedUrls);
    QCOMPARE(loaded.status, ReadStatus::Complete);
    QCOMPARE(loadedNames.entries, names.entries);
    QCOMPARE(loadedUrls.entries, urls.entries);
}

void TestLinkStore::failedSaveLeavesOldFileUntouched()
{
    LinkFileFixture fixture;
    const QByteArray old("1\r\n1,\"old\",\"kept\"\r\n");
    const QString path = fixture.unreplaceableFile(old);
    const LinkStore store(path);
    const ListedTexts names(QStringList{QStringLiteral("new")});
    const ListedTexts urls(QStringList{QStringLiteral("lost")});
    const LinkStore::SaveOutcome outcome = store.save(names, urls);
    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.errorString.isEmpty());
    QCOMPARE(LinkFileFixture::readFile(path), old);
    // Hidden files are counted too, so a leftover of the failed save under a dot name would also
    // raise the number above one.
    QCOMPARE(QDir(fixture.dirPath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestLinkStore::folderInPlaceOfFileIsUnreadable()
{
    LinkFileFixture fixture;
    // A folder takes the very name the store wants to read. Unlike a missing file, which loads as
    // complete, this has to come back as unreadable, with the lists left empty.
    QVERIFY(QDir(fixture.dirPath()).mkdir(QStringLiteral("Tovrane.txt")));
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(LinkStore(fixture.path()), names, urls);
    QCOMPARE(loaded.fingerprint.kind, FileSystem::Kind::Other);
    QCOMPARE(loaded.status, ReadStatus::Unreadable);
    QVERIFY(names.entries.isEmpty());
}

void TestLinkStore::keepsTheOriginalAsTheNextFreeBackup_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("backup");

    QTest::newRow("no backup yet") << QStringList() << "Tovrane.txt.bak";
    QTest::newRow("one there already") << QStringList{"Tovrane.txt.bak"} << "Tovrane.txt.1.bak";
    QTest::newRow("two there already") << QStringList{"Tovrane.txt.bak", "Tovrane.txt.1.bak"}
                                       << "Tovrane.txt.2.bak";
    // The lowest free number wins, not the one after the highest: with .bak and .2.bak taken, the
    // next backup is .1.bak.
    QTest::newRow("a gap is filled") << QStringList{"Tovrane.txt.bak", "Tovrane.txt.2.bak"}
                                     << "Tovrane.txt.1.bak";
}

void TestLinkStore::keepsTheOriginalAsTheNextFreeBackup()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, backup);
    LinkFileFixture fixture;
    // The count promises two records but the second stops after its name. A save would never write
    // these bytes, so finding them in the backup shows that the file was kept as it was and not
    // written anew from the lists.
    const QByteArray original("2\r\n1,\"a\",\"x\"\r\n2,\"b\"");
    fixture.write(original);
    const QDir dir(fixture.dirPath());
    for (const QString &name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each earlier backup holds its own name as content, which lets the loop at the end notice
        // one that was overwritten or swapped.
        file.write(name.toUtf8());
    }
    const LinkStore store(fixture.path());
    // This has to be asked before the save, which takes the name and would make the next free one
    // different.
    QCOMPARE(FileSystem::freeBackupPath(store.replacedPath()), dir.filePath(backup));

    const LinkStore::SaveOutcome outcome = store.save(ListedTexts({"a"}), ListedTexts({"x"}),
                                                      LinkStore::Original::KeepAsBackup);
    QVERIFY(outcome.saved);
    QCOMPARE(outcome.backupPath, dir.filePath(backup));
    QFile kept(outcome.backupPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original);
    QCOMPARE(fixture.read(), QByteArray("1\r\n1,\"a\",\"x\"\r\n"));
    for (const QString &name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), name.toUtf8());
    }
}

void TestLinkStore::eightBitCodePage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Latin-1 stands in for an ANSI code page.
    QTest::newRow("text the code page holds stays 8-bit")
        << QStringLiteral(u"Café") << QByteArray("1\r\n1,\"Caf\xE9\",\"u\"\r\n");
    // Latin-1 has é but no Greek letters, and one such letter moves the whole file: é becomes C3
    // A9 instead of E9, and the mark EF BB BF goes in front. The literal is split after the mark
    // because a hex escape swallows every hex digit that follows, so the count 1 would otherwise
    // become part of \xBF.
    QTest::newRow("text it cannot hold turns the file to UTF-8")
        << QStringLiteral(u"Café Ωμέγα")
        << QByteArray("\xEF\xBB\xBF" "1\r\n1,\"Caf\xC3\xA9 \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\",\"u\"\r\n");
    // Its 8-bit bytes C3 A9 would read back as é.
    QTest::newRow("text whose bytes would read as UTF-8 turns the file to UTF-8")
        << QStringLiteral(u"Ã©")
        << QByteArray("\xEF\xBB\xBF" "1\r\n1,\"\xC3\x83\xC2\xA9\",\"u\"\r\n");
}

void TestLinkStore::eightBitCodePage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    LinkFileFixture fixture;
    const LinkStore store(fixture.path(), QStringConverter::Latin1);
    QVERIFY(store.save(ListedTexts({name}), ListedTexts({QStringLiteral("u")})).saved);
    QCOMPARE(fixture.read(), bytes);

    ListedTexts names;
    ListedTexts urls;
    // The same store has to recognise the form it has just written. In the first row E9 is
    // followed by a quote, which is not valid UTF-8, so the text must be taken as 8-bit.
    QCOMPARE(loadInto(store, names, urls).status, ReadStatus::Complete);
    QCOMPARE(names.entries, QStringList{name});
}

// As Notepad saves by default: UTF-8 without the mark, whatever the code page.
void TestLinkStore::eightBitCodePageReadsUtf8WithoutTheMark()
{
    LinkFileFixture fixture;
    fixture.write("1\r\n1,\"caf\xC3\xA9 M\xC3\xBCller\",\"https://example.com/\"\r\n");
    const LinkStore store(fixture.path(), QStringConverter::Latin1);
    ListedTexts names;
    ListedTexts urls;
    QCOMPARE(loadInto(store, names, urls).status, ReadStatus::Complete);
    QCOMPARE(names.entries, QStringList{QStringLiteral(u"café Müller")});

    names.entries.append(QStringLiteral(u"Ærø"));
    urls.entries.append(QStringLiteral("https://example.dk/"));
    QVERIFY(store.save(names, urls).saved);
    // Being read as UTF-8 does not bind the next save. Every letter here fits Latin-1, so é is
    // written as E9, ü as FC, Æ as C6 and ø as F8, without a mark.
    QCOMPARE(fixture.read(), QByteArray("2\r\n1,\"caf\xE9 M\xFCller\",\"https://example.com/\"\r\n"
                                        "2,\"\xC6r\xF8\",\"https://example.dk/\"\r\n"));
}

void TestLinkStore::utf8CodePage_data()
{
    QTest::addColumn<QStringConverter::Encoding>("encoding");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray ascii("1\r\n1,\"Cafe\",\"u\"\r\n");
    const QByteArray utf8WithMark("\xEF\xBB\xBF" "1\r\n1,\"Caf\xC3\xA9\",\"u\"\r\n");
    const QByteArray windows1252("1\r\n1,\"Caf\xE9\",\"u\"\r\n");
    const QByteArray utf8("1\r\n1,\"Caf\xC3\xA9\",\"u\"\r\n");
    // On Windows the system's code page is the ANSI one, not UTF-8.
    const QList<QStringConverter::Encoding> encodings = {
        QStringConverter::Utf8,
#ifndef Q_OS_WIN
        QStringConverter::System,
#endif
    };
    for (const QStringConverter::Encoding encoding : encodings) {
        const char *page = encoding == QStringConverter::Utf8 ? "UTF-8" : "system";
        QTest::addRow("%s: all ASCII stays without a mark", page)
            << encoding << ascii << QStringLiteral(u"Cafe") << ascii;
        QTest::addRow("%s: beyond ASCII gets the mark", page)
            << encoding << utf8 << QStringLiteral(u"Café") << utf8WithMark;
        // E9 before a quote cannot be UTF-8, so the load has to fall back to Windows-1252, where
        // E9 is é. The save then writes C3 A9 behind the mark.
        QTest::addRow("%s: a file from Windows comes back as UTF-8 with the mark", page)
            << encoding << windows1252 << QStringLiteral(u"Café") << utf8WithMark;
        QTest::addRow("%s: a mark already there stays", page)
            << encoding << utf8WithMark << QStringLiteral(u"Café") << utf8WithMark;
    }
}

void TestLinkStore::utf8CodePage()
{
    QFETCH(QStringConverter::Encoding, encoding);
    QFETCH(QByteArray, stored);
    QFETCH(QString, name);
    LinkFileFixture fixture;
    fixture.write(stored);
    const LinkStore store(fixture.path(), encoding);
    ListedTexts names;
    ListedTexts urls;
    QCOMPARE(loadInto(store, names, urls).status, ReadStatus::Complete);
    QCOMPARE(names.entries, QStringList{name});

    // The lists are saved just as they were loaded, so any difference between the stored and saved
    // columns comes from the store's choice of encoding.
    QVERIFY(store.save(names, urls).saved);
    // QTEST looks up the expected value in the current row by its column name, which is why saved
    // is not fetched above.
    QTEST(fixture.read(), "saved");
}

void TestLinkStore::fileThatCannotBeReadAtTheCloseIsJudgedBySize_data()
{
    QTest::addColumn<QByteArray>("writtenSince"); // none when null
    QTest::addColumn<bool>("asLoaded");

    QTest::newRow("as it was") << QByteArray() << true;
    // The file loaded first is 14 bytes long and this one is 3, so the size alone gives the change
    // away.
    QTest::newRow("of another size") << QByteArray("0\r\n") << false;
}

// Another program took away the leave to read it: that alone is no change.
void TestLinkStore::fileThatCannotBeReadAtTheCloseIsJudgedBySize()
{
#ifndef Q_OS_UNIX
    TOVRANE_SKIP("Windows reads a file of any mode; tst_save_while_read_windows holds it instead");
#else
    if (::geteuid() == 0)
        TOVRANE_SKIP("Root reads a file of any mode");
    QFETCH(QByteArray, writtenSince);
    QFETCH(bool, asLoaded);
    LinkFileFixture fixture;
    fixture.write("1\r\n1,\"a\",\"x\"\r\n");
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    const LinkStore::Loaded loaded = loadInto(store, names, urls);
    // Null means leave the file alone. An empty array that is not null would still be written and
    // cut the file to nothing.
    if (!writtenSince.isNull())
        fixture.write(writtenSince);
    // The permissions go last, since both the load and the rewrite above need access to the file.
    QVERIFY(QFile::setPermissions(fixture.path(), QFileDevice::Permissions()));
    QCOMPARE(store.isAsLoaded(loaded.fingerprint), asLoaded);
    QFile::setPermissions(fixture.path(), QFile::ReadOwner | QFile::WriteOwner);
#endif
}

QTEST_GUILESS_MAIN(TestLinkStore)
#include "tst_link_store.moc"
