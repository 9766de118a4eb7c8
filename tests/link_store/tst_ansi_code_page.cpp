#include "link_file_fixture.h"
#include "link_keeping/link_keeping.h"
#include "link_store/link_store.h"
#include "listed_texts.h"
#include "model/link_list.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <qt_windows.h>

using LinkFileFormat::ReadStatus;

// Run under Wine once per code page, the Unix locale choosing it:
// TOVRANE_CODE_PAGE says which the run expects.
class TestAnsiCodePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void savedInTheCodePageOnlyWhenNothingIsLost_data();
    void savedInTheCodePageOnlyWhenNothingIsLost();
    void utf8FileKeepsWhatTheCodePageLacks();
    void utf8WithoutTheMarkKeepsEveryCharacter_data();
    void utf8WithoutTheMarkKeepsEveryCharacter();
    void doubleByteTextThatIsAlsoUtf8IsReadInTheCodePage_data();
    void doubleByteTextThatIsAlsoUtf8IsReadInTheCodePage();
    void bytesTheCodePageLacksAreToldAndKeptOnce();
    void bytesTheCodePageLacksAreNeverDropped_data();
    void bytesTheCodePageLacksAreNeverDropped();
    void twoByteCharactersAreRead_data();
    void twoByteCharactersAreRead();

private:
    UINT m_codePage = 0;
};

void TestAnsiCodePage::initTestCase()
{
    m_codePage = GetACP();
    const QByteArray expected = qgetenv("TOVRANE_CODE_PAGE");
    QVERIFY2(!expected.isEmpty(), "TOVRANE_CODE_PAGE names the code page this run is for");
    QCOMPARE(QByteArray::number(m_codePage), expected);
}

void TestAnsiCodePage::savedInTheCodePageOnlyWhenNothingIsLost_data()
{
    // The name's bytes in code pages 1252 (Western) and 1253 (Greek); empty
    // where the code page lacks a character, and the file must be UTF-8.
    if (m_codePage != 1252 && m_codePage != 1253)
        QSKIP("rows for code pages 1252 and 1253");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("in1252");
    QTest::addColumn<QByteArray>("in1253");

    QTest::newRow("ASCII") << "Example" << QByteArray("Example") << QByteArray("Example");
    QTest::newRow("Greek word") << QString::fromUtf8("Ωμέγα") << QByteArray()
                                << QByteArray("\xD9\xEC\xDD\xE3\xE1");
    // Windows' best fit would write O and a, which read back as other text.
    QTest::newRow("best fit is loss") << QString::fromUtf8("Ω ä") << QByteArray() << QByteArray();
    QTest::newRow("Western accents")
        << QString::fromUtf8("Café Müller") << QByteArray("Caf\xE9 M\xFCller") << QByteArray();
    QTest::newRow("in both") << QString::fromUtf8("€ 5 µg") << QByteArray("\x80 5 \xB5g")
                             << QByteArray("\x80 5 \xB5g");
    QTest::newRow("in neither") << QString::fromUtf8("☃ Snow") << QByteArray() << QByteArray();
    QTest::newRow("outside the BMP") << QString::fromUtf8("Note 𝄞") << QByteArray() << QByteArray();
    // In 1252 its bytes are C3 A9, which would read back as é.
    QTest::newRow("bytes that read as UTF-8") << QString::fromUtf8("Ã©") << QByteArray()
                                              << QByteArray();
}

void TestAnsiCodePage::savedInTheCodePageOnlyWhenNothingIsLost()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, in1252);
    QFETCH(QByteArray, in1253);
    const QByteArray inCodePage = m_codePage == 1252 ? in1252 : in1253;

    LinkFileFixture fixture;
    const LinkStore store(fixture.path());
    const ListedTexts names({ name });
    const ListedTexts urls({ QStringLiteral("https://example.com/") });
    QVERIFY(store.save(names, urls).saved);
    const QByteArray record = "\",\"https://example.com/\"\r\n";
    if (inCodePage.isEmpty())
        QCOMPARE(fixture.read(),
            "\xEF\xBB\xBF"
            "1\r\n1,\""
                + name.toUtf8() + record);
    else
        QCOMPARE(fixture.read(), "1\r\n1,\"" + inCodePage + record);

    ListedTexts loadedNames;
    ListedTexts loadedUrls;
    loadInto(store, loadedNames, loadedUrls);
    QCOMPARE(loadedNames.entries, names.entries);
    QCOMPARE(loadedUrls.entries, urls.entries);
}

// A UTF-8 file opened and closed under a code page that lacks its text comes
// back byte for byte.
void TestAnsiCodePage::utf8FileKeepsWhatTheCodePageLacks()
{
    const QString name
        = m_codePage == 1253 ? QString::fromUtf8("Café") : QString::fromUtf8("Ωμέγα");
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "1\r\n1,\""
        + name.toUtf8() + "\",\"https://example.com/\"\r\n";
    LinkFileFixture fixture;
    fixture.write(bytes);
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    loadInto(store, names, urls);
    QCOMPARE(names.entries, QStringList { name });
    QVERIFY(store.save(names, urls).saved);
    QCOMPARE(fixture.read(), bytes);
}

namespace {

QByteArray linkFile(const QByteArray &name)
{
    return "1\r\n1,\"" + name + "\",\"https://example.com/\"\r\n";
}

} // namespace

namespace {

// One start of the program on the file: what it says as it opens, what it
// read, and whether its close saved; with an Add before the close, when given.
struct Start
{
    QString notice;
    bool saved = false;
    QStringList names;
};

Start startOn(const LinkFileFixture &fixture, const QString &addedName = QString())
{
    LinkStore store(fixture.path());
    LinkKeeping keeping(store, false);
    keeping.load();
    Start start;
    start.notice = keeping.openingNotice();
    start.names = keeping.links().names().toStringList();
    if (!addedName.isNull())
        keeping.add(addedName, QStringLiteral("https://added.example/"));
    start.saved = keeping.save().saved;
    return start;
}

} // namespace

// As Notepad saves by default: UTF-8 without the mark. Read in the code
// page it would turn to other text. In a double-byte code page that reads
// the bytes whole too, the close keeps the file as it was, and says so.
void TestAnsiCodePage::utf8WithoutTheMarkKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("accented letters") << QString::fromUtf8("café Müller");
    QTest::newRow("Greek word") << QString::fromUtf8("Ωμέγα");
    QTest::newRow("Japanese") << QString::fromUtf8("日本語のページ");
    QTest::newRow("Chinese") << QString::fromUtf8("学习中文");
    QTest::newRow("Korean") << QString::fromUtf8("홈페이지");
}

void TestAnsiCodePage::utf8WithoutTheMarkKeepsEveryCharacter()
{
    QFETCH(QString, name);
    const QByteArray bytes = linkFile(name.toUtf8());
    LinkFileFixture fixture;
    fixture.write(bytes);
    const Start first = startOn(fixture, QString::fromUtf8("Ærø"));
    QCOMPARE(first.names, QStringList { name });
    QVERIFY(first.saved);
    // Bytes that a double-byte code page reads whole as well would mean
    // other text once saved in it: the file as it was is kept, and told.
    const bool doubleByte = m_codePage == 932 || m_codePage == 936 || m_codePage == 949;
    const bool readsInCodePageToo = MultiByteToWideChar(m_codePage, MB_ERR_INVALID_CHARS,
                                        bytes.constData(), int(bytes.size()), nullptr, 0)
        > 0;
    const QByteArray backup = LinkFileFixture::readFile(fixture.path() + QStringLiteral(".bak"));
    if (doubleByte && readsInCodePageToo) {
        QCOMPARE(backup, bytes);
        QVERIFY2(first.notice.contains(QStringLiteral(" reads both as UTF-8 and in the system's code page")),
                 qPrintable(first.notice));
    } else {
        QCOMPARE(backup, QByteArray());
        QCOMPARE(first.notice, QString());
    }

    const Start next = startOn(fixture);
    QCOMPARE(next.names, (QStringList { name, QString::fromUtf8("Ærø") }));
    QCOMPARE(next.notice, QString());
}

// Short words of a double-byte code page that happen to be valid UTF-8 are
// read in the code page, and an Add and a close keep every byte of them.
void TestAnsiCodePage::doubleByteTextThatIsAlsoUtf8IsReadInTheCodePage_data()
{
    QTest::addColumn<UINT>("codePage");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("932: half-width katakana ne ko") << UINT(932) << QByteArray("\xC8\xBA")
                                                     << QString::fromUtf8("ﾈｺ");
    QTest::newRow("932: half-width katakana ha i") << UINT(932) << QByteArray("\xCA\xB2")
                                                    << QString::fromUtf8("ﾊｲ");
    QTest::newRow("936: study") << UINT(936) << QByteArray("\xD1\xA7\xCF\xB0")
                                << QString::fromUtf8("学习");
    QTest::newRow("949: home") << UINT(949) << QByteArray("\xC8\xA8") << QString::fromUtf8("홈");
}

void TestAnsiCodePage::doubleByteTextThatIsAlsoUtf8IsReadInTheCodePage()
{
    QFETCH(UINT, codePage);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    if (codePage != m_codePage)
        QSKIP("for another code page");
    QVERIFY(QByteArrayView(name).isValidUtf8());
    LinkFileFixture fixture;
    fixture.write(linkFile(name));
    const Start start = startOn(fixture, QStringLiteral("Added"));
    QCOMPARE(start.names, QStringList { text });
    QCOMPARE(start.notice, QString());
    QVERIFY(start.saved);
    QCOMPARE(fixture.read(),
             "2\r\n1,\"" + name
                 + "\",\"https://example.com/\"\r\n2,\"Added\",\"https://added.example/\"\r\n");
    QVERIFY(!QFile::exists(fixture.path() + QStringLiteral(".bak")));
}

// A list of code page 1252 opened under 1253, which has no character for
// D2 and AA: the first start tells and keeps the file as it was, and saves
// a file that reads whole, so that later starts say nothing and keep
// nothing more.
void TestAnsiCodePage::bytesTheCodePageLacksAreToldAndKeptOnce()
{
    if (m_codePage != 1253)
        QSKIP("for code page 1253");
    const QByteArray bytes = linkFile("\xD2 and \xAA");
    LinkFileFixture fixture;
    fixture.write(bytes);
    const Start first = startOn(fixture);
    QVERIFY2(first.notice.startsWith(QStringLiteral("Not all of ")), qPrintable(first.notice));
    QVERIFY(first.saved);
    QCOMPARE(LinkFileFixture::readFile(fixture.path() + QStringLiteral(".bak")), bytes);
    for (int later = 0; later < 2; ++later) {
        const Start start = startOn(fixture);
        QCOMPARE(start.notice, QString());
        QCOMPARE(start.names, first.names);
        QVERIFY(start.saved);
    }
    const QStringList beside = QDir(fixture.dirPath()).entryList(QDir::Files);
    QCOMPARE(beside.filter(QStringLiteral(".bak")), QStringList { QStringLiteral("Tovrane.txt.bak") });
}

// A file with bytes the code page has no character for is not whole: the
// window says so, and keeps the file as it was at the first save.
void TestAnsiCodePage::bytesTheCodePageLacksAreNeverDropped_data()
{
    QTest::addColumn<UINT>("codePage");
    QTest::addColumn<QByteArray>("name");

    // 日本の本 as code page 932 writes it; 949 has no character for 96 7B.
    QTest::newRow("932 list under 949")
        << UINT(949) << QByteArray("\x93\xFA\x96\x7B\x82\xCC\x96\x7B");
    QTest::newRow("932: lone A0") << UINT(932) << QByteArray("a\xA0z");
    QTest::newRow("932: lone FD") << UINT(932) << QByteArray("a\xFDz");
    QTest::newRow("932: 81 7F") << UINT(932) << QByteArray("a\x81\x7Fz");
    QTest::newRow("932: 85 40") << UINT(932) << QByteArray("a\x85\x40z");
    QTest::newRow("936: FF") << UINT(936) << QByteArray("a\xFFz");
    QTest::newRow("936: 81 30") << UINT(936) << QByteArray("a\x81\x30z");
    // ÿ and ª as code page 1252 writes them.
    QTest::newRow("1252 list under 1253") << UINT(1253) << QByteArray("\xFF and \xAA");
}

void TestAnsiCodePage::bytesTheCodePageLacksAreNeverDropped()
{
    QFETCH(UINT, codePage);
    QFETCH(QByteArray, name);
    if (codePage != m_codePage)
        QSKIP("for another code page");
    const QByteArray bytes = linkFile(name);
    LinkFileFixture fixture;
    fixture.write(bytes);
    const LinkStore store(fixture.path());
    ListedTexts names;
    ListedTexts urls;
    QCOMPARE(loadInto(store, names, urls).status, ReadStatus::Incomplete);
    QCOMPARE(urls.entries, QStringList { QStringLiteral("https://example.com/") });

    const LinkStore::SaveOutcome saved = store.save(names, urls, LinkStore::Original::KeepAsBackup);
    QVERIFY(saved.saved);
    QCOMPARE(LinkFileFixture::readFile(saved.backupPath), bytes);
}

void TestAnsiCodePage::twoByteCharactersAreRead_data()
{
    QTest::addColumn<UINT>("codePage");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("932") << UINT(932) << QByteArray("\x93\xFA\x96\x7B\x82\xCC\x96\x7B")
                         << QString::fromUtf8("日本の本");
    QTest::newRow("949") << UINT(949) << QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE")
                         << QString::fromUtf8("한국어");
    QTest::newRow("936") << UINT(936) << QByteArray("\xD6\xD0\xCE\xC4")
                         << QString::fromUtf8("中文");
}

// Also where the file is read in pieces and a piece ends between the two
// bytes of a character.
void TestAnsiCodePage::twoByteCharactersAreRead()
{
    QFETCH(UINT, codePage);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    if (codePage != m_codePage)
        QSKIP("for another code page");
    const QByteArray head = "1\r\n1,\"";
    const qsizetype pieceBytes = 64 * 1024;
    for (const qsizetype padding : { qsizetype(0), pieceBytes - head.size() - 1 }) {
        LinkFileFixture fixture;
        fixture.write(linkFile(QByteArray(padding, 'x') + name));
        const LinkStore store(fixture.path());
        ListedTexts names;
        ListedTexts urls;
        QCOMPARE(loadInto(store, names, urls).status, ReadStatus::Complete);
        QCOMPARE(names.entries, QStringList { QString(padding, u'x') + text });

        QVERIFY(store.save(names, urls).saved);
        QCOMPARE(fixture.read(), linkFile(QByteArray(padding, 'x') + name));
    }
}

QTEST_MAIN(TestAnsiCodePage)
#include "tst_ansi_code_page.moc"
