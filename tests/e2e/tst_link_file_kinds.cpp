/*
 * Runs the real program on link files of many kinds and checks what it shows and what it leaves on
 * disk. A table of rows feeds one test, which writes a file before the start, counts the entries
 * in both lists, closes the window and reads the file back once the program has ended. Rows whose
 * content cannot be taken over whole also expect a message at the start and the original bytes in
 * a backup. A second test compares the opening times of two 50 MB files.
 */
#include "desktop.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

#include <utility>

using namespace WindowDesign;

class TestLinkFileKinds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openedAndClosedLeavesCanonicalFile_data();
    void openedAndClosedLeavesCanonicalFile();
    void aLongLineThatIsNoListOpensAsFastAsALongUrl();
};

void TestLinkFileKinds::openedAndClosedLeavesCanonicalFile_data()
{
    // A null array here stands for no file at all. The values streamed into a row must follow the
    // order and types of these columns.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("entriesShown");
    QTest::addColumn<QByteArray>("after");
    // A file that cannot be read whole is announced when the window opens
    // and kept beside the new one.
    QTest::addColumn<bool>("keptAsBackup");

    // The form a save is expected to have: a count, then position, name and URL with both texts in
    // quotes, and CRLF line ends. A quote inside a text is doubled, so the name Say "hi" is stored
    // as "Say ""hi""", while a comma needs no more than the quotes around it.
    const QByteArray canonical = "3\r\n"
                                 "1,\"Debian, the system\",\"https://www.debian.org/\"\r\n"
                                 "2,\"Say \"\"hi\"\"\",\"https://example.com/?q=\"\"a,b\"\"\"\r\n"
                                 "3,\"Z\xC3\xBCrich \xE2\x80\x93 "
                                 "\xE6\x9D\xB1\xE4\xBA\xAC\",\"https://example.com/\xC3\xA4\"\r\n";
    const QByteArray twoLinks
        = "2\r\n1,\"a\",\"https://a.example/\"\r\n2,\"b\",\"https://b.example/\"\r\n";
    const QByteArray firstLink = "1\r\n1,\"a\",\"https://a.example/\"\r\n";
    const QByteArray threeLinks = "3\r\n1,\"a\",\"https://a.example/\"\r\n"
                                  "2,\"b\",\"https://b.example/\"\r\n"
                                  "3,\"c\",\"https://c.example/\"\r\n";

    const QByteArray byteOrderMark = "\xEF\xBB\xBF";

    QTest::newRow("canonical: commas, doubled quotes, unicode")
        << byteOrderMark + canonical << 3 << byteOrderMark + canonical << false;
    QTest::newRow("canonical ASCII stays without a byte-order mark")
        << twoLinks << 2 << twoLinks << false;
    QTest::newRow("UTF-8 without a byte-order mark gets one, so that Windows reads it right")
        << canonical << 3 << byteOrderMark + canonical << false;
    // In Windows-1252 the single byte E9 is an e with an acute accent and 80 is the euro sign; the
    // saved file has C3 A9 and E2 82 AC for them. No character is lost, so no backup is expected
    // although the bytes differ.
    QTest::newRow("Windows-1252 from a Windows system comes back as the same names in UTF-8")
        << QByteArray("2\r\n1,\"Caf\xE9 \x80\",\"https://a.example/\"\r\n"
                      "2,\"\x93Z\xFCrich\x94\",\"https://b.example/\xE4\"\r\n")
        << 2
        << byteOrderMark
            + "2\r\n1,\"Caf\xC3\xA9 \xE2\x82\xAC\",\"https://a.example/\"\r\n"
              "2,\"\xE2\x80\x9CZ\xC3\xBCrich\xE2\x80\x9D\",\"https://b.example/\xC3\xA4\"\r\n"
        << false;
    // As Notepad saves "Unicode": UTF-16 behind its byte-order mark.
    const QString text = QString::fromUtf8(canonical);
    // size() counts UTF-16 units, hence two bytes for each. utf16() gives them in the machine's
    // own order, which fits FF FE on a little-endian one.
    const QByteArray littleEndian = QByteArray("\xFF\xFE")
        + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray bigEndian = littleEndian;
    // The mark is swapped along with the text, so FF FE becomes FE FF.
    for (qsizetype i = 0; i + 1 < bigEndian.size(); i += 2)
        std::swap(bigEndian[i], bigEndian[i + 1]);
    QTest::newRow("UTF-16 little-endian is saved in the usual form, the original kept")
        << littleEndian << 3 << byteOrderMark + canonical << true;
    QTest::newRow("UTF-16 big-endian is saved in the usual form, the original kept")
        << bigEndian << 3 << byteOrderMark + canonical << true;
    QTest::newRow("text after a closing quote")
        << QByteArray("1\r\n1,\"a\"junk,\"https://a.example/\"tail\r\n") << 1 << firstLink
        << true;
    QTest::newRow("an extra field")
        << QByteArray("1\r\n1,\"a\",\"https://a.example/\",\"more\"\r\n") << 1 << firstLink
        << true;
    QTest::newRow("LF line ends") << QByteArray(
        "2\n1,\"a\",\"https://a.example/\"\n2,\"b\",\"https://b.example/\"\n")
                                  << 2 << twoLinks << false;
    QTest::newRow("blank lines between and after records") << QByteArray(
        "2\r\n\r\n1,\"a\",\"https://a.example/\"\r\n\r\n\r\n2,\"b\",\"https://b.example/\"\r\n\r\n")
                                                           << 2 << twoLinks << false;
    // Seven records are announced and three are there: all three are kept and the count becomes 3,
    // but four may be missing, so a backup is due.
    QTest::newRow("count bigger than the records: a file cut short at a line end")
        << QByteArray("7\r\n1,\"a\",\"https://a.example/\"\r\n"
                      "2,\"b\",\"https://b.example/\"\r\n3,\"c\",\"https://c.example/\"\r\n")
        << 3 << threeLinks << true;
    // Both positions are 7 here; they are renumbered 1 and 2, and the spaces around the fields go.
    QTest::newRow("unquoted fields, wrong positions, no last line end")
        << QByteArray("2\r\n 7 , a , https://a.example/ \r\n7,\"b\",\"https://b.example/\"") << 2
        << twoLinks << false;
    QTest::newRow("no file") << QByteArray() << 0 << QByteArray("0\r\n") << false;
    // Puts a 1 in place of the leading 2, so the second record lies beyond the count and is
    // dropped from the list.
    QTest::newRow("count smaller than the records")
        << twoLinks.mid(1).prepend('1') << 1 << firstLink << true;
    QTest::newRow("last record cut short")
        << QByteArray("2\r\n1,\"a\",\"https://a.example/\"\r\n2,\"b\"\r\n") << 1 << firstLink
        << true;
    QTest::newRow("count not a number") << QByteArray("many\r\n1,\"a\",\"https://a.example/\"\r\n")
                                        << 0 << QByteArray("0\r\n") << true;
}

void TestLinkFileKinds::openedAndClosedLeavesCanonicalFile()
{
    QFETCH(QByteArray, before);
    QFETCH(int, entriesShown);
    QFETCH(QByteArray, after);
    QFETCH(bool, keptAsBackup);

    TovraneRun run;
    if (!before.isNull())
        run.writeLinkFile(before);
    QVERIFY(run.start());
    if (keptAsBackup) {
        QVERIFY(run.waitForMessageBox());
        // Keys go to the active window, so Return has to wait until the message has become active.
        QVERIFY(Desktop::waitFor([&] { return Desktop::activeWindow() == run.messageBox(); }));
        Desktop::pressKeys(QStringLiteral("Return"));
        QVERIFY(run.waitForNoMessageBox());
    }
    QCOMPARE(WindowReading::listEntryRows(run, Frequencylist).size(), entriesShown);
    QCOMPARE(WindowReading::listEntryRows(run, Durationlist).size(), entriesShown);
    QVERIFY2(run.closeAndWait(), qPrintable(run.output()));
    QCOMPARE(run.linkFile(), after);
    // A null and an empty QByteArray compare equal, so rows without a backup expect nothing to be
    // read here.
    QCOMPARE(
        run.fileBeside(QStringLiteral("Tovrane.txt.bak")), keptAsBackup ? before : QByteArray());
}

// A wrong file saved under the list's name: one 50 MB line, no count, no
// line end. Its window is up about as soon as that of a list holding a URL
// as long.
void TestLinkFileKinds::aLongLineThatIsNoListOpensAsFastAsALongUrl()
{
    const QByteArray longText(50 * 1000 * 1000, 'x');
    const auto secondsToShow = [](const QByteArray &file) {
        TovraneRun run;
        run.writeLinkFile(file);
        QElapsedTimer timer;
        // Started after the file is written, so that writing 50 MB is not counted.
        timer.start();
        const bool shown = run.start();
        const double seconds = timer.nsecsElapsed() / 1e9;
        run.sendSignal(SIGKILL);
        run.exitCodeAtEnd();
        return shown ? seconds : -1.0;
    };
    const double longUrl
        = secondsToShow("1\r\n1,\"Long\",\"https://example.com/" + longText + "\"\r\n");
    const double noList = secondsToShow(longText);
    qInfo("window shown after %.2f s for a 50 MB URL, %.2f s for a 50 MB line that is no list",
          longUrl, noList);
    // A window that did not come up was timed as -1, which fails here before the two times are
    // compared.
    QVERIFY(longUrl > 0 && noList > 0);
    // The added second gives short times some room: with 0.3 s for the URL the limit is 1.3 s,
    // with 3 s it is 6 s.
    QVERIFY2(noList < qMax(2 * longUrl, longUrl + 1.0), "the line that is no list took far longer");
}

QTEST_MAIN(TestLinkFileKinds)
#include "tst_link_file_kinds.moc"
