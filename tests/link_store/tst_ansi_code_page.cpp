#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "string_list_column.h"

#include <QTest>

#include <qt_windows.h>

// Run under Wine once per code page, the Unix locale choosing it:
// TOVRANE_CODE_PAGE says which the run expects.
class TestAnsiCodePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void savedInTheCodePageOnlyWhenNothingIsLost_data();
    void savedInTheCodePageOnlyWhenNothingIsLost();
    void utf8FileKeepsWhatTheCodePageLacks();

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
}

void TestAnsiCodePage::savedInTheCodePageOnlyWhenNothingIsLost()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, in1252);
    QFETCH(QByteArray, in1253);
    QVERIFY2(m_codePage == 1252 || m_codePage == 1253, "rows for code pages 1252 and 1253");
    const QByteArray inCodePage = m_codePage == 1252 ? in1252 : in1253;

    LinkFileFixture fixture;
    const LinkStore store(fixture.path());
    const StringListColumn names({ name });
    const StringListColumn urls({ QStringLiteral("https://example.com/") });
    QVERIFY(store.save(names, urls).saved);
    const QByteArray record = "\",\"https://example.com/\"\r\n";
    if (inCodePage.isEmpty())
        QCOMPARE(fixture.read(),
            "\xEF\xBB\xBF"
            "1\r\n1,\""
                + name.toUtf8() + record);
    else
        QCOMPARE(fixture.read(), "1\r\n1,\"" + inCodePage + record);

    StringListColumn loadedNames;
    StringListColumn loadedUrls;
    store.load(loadedNames, loadedUrls);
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
    StringListColumn names;
    StringListColumn urls;
    store.load(names, urls);
    QCOMPARE(names.entries, QStringList { name });
    QVERIFY(store.save(names, urls).saved);
    QCOMPARE(fixture.read(), bytes);
}

QTEST_MAIN(TestAnsiCodePage)
#include "tst_ansi_code_page.moc"
