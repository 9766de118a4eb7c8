/*
 * Checks how typed text becomes an address, and what the desktop is then given. The first test
 * compares the result of addressFor directly; the others call open() and read the file at
 * m_record, where the xdg-open put first on PATH writes its arguments. That program runs in its
 * own process, so the tests remove the file beforehand and wait for it to fill. To show that a
 * refused text sent nothing, they open a good address after it, which must then be the file's
 * whole content. initTestCase sets up the record's path and the probe program first.
 */
#include "main_window/url_opener.h"
#include "skip.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// The prefix has 20 characters, so the whole is 140,020 long, the number the reason under Wine
// quotes. Linux takes at most 131,072 bytes in one argument with pages of 4 KiB, so no program can
// be started with it there.
const QString LongUrl = QStringLiteral("https://example.com/") + QString(140000, u'p');

#ifdef Q_OS_WIN
// The mail scheme without a program, as on a machine with no mail program,
// for the life of this object; its keys are kept aside and put back after.
class NoMailProgram {
public:
    // Copies the keys first and deletes them after; taken() is true if both worked.
    NoMailProgram()
    {
        HKEY classes = nullptr;
        // Opens the key if it is there and creates it if not. On failure m_saved stays null, which
        // the test of m_saved below catches.
        RegCreateKeyExW(HKEY_CURRENT_USER, SavedPlace, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
            &m_saved, nullptr);
        // Read access is enough for the copy, as the delete below goes by path and not through
        // this handle. If the key is missing, classes stays null and nothing is deleted.
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, MailPlace, 0, KEY_READ, &classes);
        // The order matters: && stops at the first failure, so the mail keys are deleted only once
        // their copy is complete.
        m_taken = m_saved && classes && RegCopyTreeW(classes, nullptr, m_saved) == ERROR_SUCCESS
            && RegDeleteTreeW(HKEY_LOCAL_MACHINE, MailPlace) == ERROR_SUCCESS;
        if (classes)
            RegCloseKey(classes);
    }

    ~NoMailProgram()
    {
        HKEY classes = nullptr;
        // The constructor deleted this key with all below it, so it is created anew to have a
        // place to copy into.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, MailPlace, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                &classes, nullptr)
            == ERROR_SUCCESS) {
            RegCopyTreeW(m_saved, nullptr, classes);
            RegCloseKey(classes);
        }
        RegCloseKey(m_saved);
        // Comes last, since until the copy above is done this key holds what must be put back.
        RegDeleteTreeW(HKEY_CURRENT_USER, SavedPlace);
    }

    // The test checks this before it opens the mail address; without it a mail program might still
    // be registered and the expected reason would not come.
    bool taken() const { return m_taken; }

private:
    static constexpr const wchar_t *MailPlace = L"Software\\Classes\\mailto";
    // Lies outside Software\Classes, so Windows does not take the kept copy for a registration of
    // the scheme.
    static constexpr const wchar_t *SavedPlace = L"Software\\Tovrane tests\\mailto";
    // Stays open from the constructor to the destructor, which copies back from it.
    HKEY m_saved = nullptr;
    bool m_taken = false;
};
#endif

} // namespace

// The real hand-over to the desktop, run by with_recording_xdg_open.sh: an
// xdg-open of its own, first on PATH, writes down the arguments it was given,
// one to a line. Under Wine the shell's open service hands web addresses to
// that xdg-open too.
class TestDesktopUrlOpener : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void addressFor_data();
    void addressFor();
    void handsOverTheAddress_data();
    void handsOverTheAddress();
    void handsOverNothingButAnAddress_data();
    void handsOverNothingButAnAddress();
    void saysWhyTheDesktopDidNotOpen_data();
    void saysWhyTheDesktopDidNotOpen();

private:
    // What the desktop was given so far; empty while there is no file yet.
    QByteArray recorded() const;

    // Path of the record, in the form this platform's QFile opens.
    QString m_record;
    // A program that, started, writes "started" where the desktop's
    // arguments go.
    QTemporaryDir m_probeDir;
    // Put in place of <probe> in the rows that try to open a program.
    QString m_probe;
};

// Qt Test runs this before the other tests and skips them all if a check here fails, so they can
// count on m_record and m_probe.
void TestDesktopUrlOpener::initTestCase()
{
    const QString record = qEnvironmentVariable("TOVRANE_OPENED_RECORD");
    QVERIFY2(!record.isEmpty(), "run by with_recording_xdg_open.sh");
#ifdef Q_OS_WIN
    // Wine shows the Unix root as drive Z:.
    m_record = QDir::fromNativeSeparators(QStringLiteral("Z:") + record);
#else
    m_record = record;
#endif
    // The directory goes when the test object does, so the probe is there for all rows.
    QVERIFY(m_probeDir.isValid());
#ifdef Q_OS_WIN
    m_probe = QDir::toNativeSeparators(m_probeDir.filePath("probe.cmd"));
    // The @ keeps cmd from echoing the command itself. The >> appends, so a started probe adds a
    // line to the record instead of wiping out an address already there.
    const QByteArray probe
        = "@echo started>>\"" + QDir::toNativeSeparators(m_record).toLocal8Bit() + "\"\r\n";
#else
    m_probe = m_probeDir.filePath("probe.sh");
    const QByteArray probe = "#!/bin/sh\necho started >>'" + m_record.toUtf8() + "'\n";
#endif
    QFile file(m_probe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(probe);
    file.close();
    // Without the right to execute it the probe could not start, and its rows would pass whatever
    // the opener did.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QByteArray TestDesktopUrlOpener::recorded() const
{
    QFile record(m_record);
    // A file that cannot be opened counts as empty, which the waiting tests read as "nothing yet"
    // and try again.
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

void TestDesktopUrlOpener::addressFor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("address"); // empty: refused

    QTest::newRow("full address") << "https://example.com/a?b=1#c"
                                  << QUrl("https://example.com/a?b=1#c");
    // Scheme and host come out in small letters, while the path keeps its capital A.
    QTest::newRow("scheme in capitals") << "HTTPS://Example.com/A" << QUrl("https://example.com/A");
    QTest::newRow("bare host") << "www.example.com" << QUrl("http://www.example.com");
    QTest::newRow("bare host and path") << "www.example.com/a b" << QUrl("http://www.example.com/a%20b");
    // By the grammar of URLs "localhost" could be a scheme here; the port after the colon makes it
    // a host.
    QTest::newRow("bare host and port") << "localhost:8080/x" << QUrl("http://localhost:8080/x");
    // A port has 16 bits, so 65535 is the last one; 99999 and 0 are refused further down.
    QTest::newRow("highest port") << "http://example.com:65535/" << QUrl("http://example.com:65535/");
    QTest::newRow("IPv4 address") << "http://192.0.2.1/" << QUrl("http://192.0.2.1/");
    QTest::newRow("IPv6 address") << "http://[2001:db8::1]:8080/" << QUrl("http://[2001:db8::1]:8080/");
    QTest::newRow("non-ASCII host") << QString::fromUtf8("https://bücher.example/")
                                    << QUrl(QString::fromUtf8("https://bücher.example/"));
    QTest::newRow("host name ending in the root's dot") << "http://example.com./"
                                                       << QUrl("http://example.com./");
    QTest::newRow("mail") << "mailto:someone@example.com" << QUrl("mailto:someone@example.com");
    // Digits after the colon must not make "mailto" a host with port 123.
    QTest::newRow("mail to an address of digits") << "mailto:123@example.com"
                                                  << QUrl("mailto:123@example.com");
    QTest::newRow("ftp") << "ftp://ftp.example.com/pub" << QUrl("ftp://ftp.example.com/pub");
    // A program's name reads as a host, and opens in the browser.
    QTest::newRow("cmd") << "cmd" << QUrl("http://cmd");
    QTest::newRow("calc") << "calc" << QUrl("http://calc");
    // Pasted or typed with white space around it, which no address has.
    QTest::newRow("pasted with its line end") << "https://example.com/pasted\n"
                                              << QUrl("https://example.com/pasted");
    QTest::newRow("CR LF around") << "\r\nhttps://example.com/pasted\r\n"
                                  << QUrl("https://example.com/pasted");
    // White space is dropped at the ends alone: the space inside the path stays and becomes %20.
    QTest::newRow("spaces and a tab around")
        << "  https://example.com/a b\t " << QUrl("https://example.com/a%20b");
    QTest::newRow("bare host with spaces around")
        << " www.example.com " << QUrl("http://www.example.com");
    QTest::newRow("mail with a line end") << "mailto:someone@example.com\n"
                                          << QUrl("mailto:someone@example.com");
    // A host may begin with a scheme's name.
    QTest::newRow("host named after a scheme")
        << "http.example.com" << QUrl("http://http.example.com");
    QTest::newRow("host beginning with a scheme's name")
        << "https-portal.example/a" << QUrl("http://https-portal.example/a");

    // Read once, as typed: never again as a host named after the scheme.
    QTest::newRow("port out of range") << "http://example.com:99999/" << QUrl();
    // With 8080 such a text is a host and port, as above; a port out of range must not make it a
    // scheme and path instead.
    QTest::newRow("port out of range, no scheme") << "example.com:99999" << QUrl();
    QTest::newRow("port zero") << "http://example.com:0/" << QUrl();
    QTest::newRow("host that is a hyphen") << "http://-/" << QUrl();
    QTest::newRow("label ending in a hyphen") << "https://example-.com/" << QUrl();
    QTest::newRow("empty label") << "http://example..com/" << QUrl();
    // A label of a host name holds at most 63 characters; this one has 64.
    QTest::newRow("label too long") << "http://" + QString(64, u'a') + ".example/" << QUrl();
    QTest::newRow("empty host") << "http:///path" << QUrl();
    QTest::newRow("scheme alone") << "https://" << QUrl();
    QTest::newRow("scheme without slashes") << "http:example.com" << QUrl();
    QTest::newRow("mail without an address") << "mailto:" << QUrl();
    QTest::newRow("mail address without its scheme") << "someone@example.com" << QUrl();
    // The digit must not turn the scheme into a host with a port, as it does for localhost:8080.
    QTest::newRow("other scheme before a digit") << "javascript:1@example.com" << QUrl();
    QTest::newRow("spaces in the host") << "not a url at all" << QUrl();
    // The drive letter and its colon look like a scheme of one letter.
    QTest::newRow("Windows program path") << "C:\\Windows\\System32\\notepad.exe" << QUrl();
    QTest::newRow("Windows program, slashes") << "C:/Windows/System32/calc.exe" << QUrl();
    QTest::newRow("file address") << "file:///C:/Windows/System32/cmd.exe" << QUrl();
    QTest::newRow("Unix program path") << "/usr/bin/xterm" << QUrl();
    QTest::newRow("relative path") << "./setup.sh" << QUrl();
    QTest::newRow("network share") << "\\\\server\\share\\setup.exe" << QUrl();
    QTest::newRow("script scheme") << "javascript:alert(1)" << QUrl();
    QTest::newRow("other scheme") << "ms-settings:privacy" << QUrl();
    QTest::newRow("empty") << "" << QUrl();
    QTest::newRow("white space alone") << " \t\r\n" << QUrl();
    QTest::newRow("no address, spaces around") << "  not a url at all\n" << QUrl();
    QTest::newRow("program path, line end after") << "C:\\Windows\\System32\\notepad.exe\r\n"
                                                  << QUrl();
    // Trimming takes off line ends around the text, not between two addresses, so the whole text
    // is refused rather than cut to its first line.
    QTest::newRow("two addresses on two lines")
        << "https://example.com/a\nhttps://example.com/b" << QUrl();
    QTest::newRow("a tab inside") << "https://example.com/a\tb" << QUrl();
    // A scheme whose colon was forgotten, or typed as another character.
    QTest::newRow("https without its colon") << "https//example.com" << QUrl();
    // Read as a bare host this would be the host "http" with the path "//example.com/a", and the
    // browser would go to the wrong place.
    QTest::newRow("http without its colon") << "http//example.com/a" << QUrl();
    QTest::newRow("scheme in capitals without its colon") << "HTTPS//Example.com" << QUrl();
    QTest::newRow("ftp without its colon") << "ftp//ftp.example.com/pub" << QUrl();
    // A host may end in a dot, as a row above shows, so "https." before the slashes would
    // otherwise pass for one.
    QTest::newRow("a dot for the colon") << "https.//example.com" << QUrl();
    QTest::newRow("a semicolon for the colon") << "https;//example.com" << QUrl();
    QTest::newRow("without its colon, spaces around") << " https//example.com\n" << QUrl();
}

void TestDesktopUrlOpener::addressFor()
{
    QFETCH(QString, text);
    // A refusal must give an empty QUrl, since that is what the refused rows hold.
    QTEST(UrlOpener::addressFor(text), "address");
}

void TestDesktopUrlOpener::handsOverTheAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("argument");
    // Wine's shell gives a bare host its root path on the way.
    QTest::addColumn<QByteArray>("argumentUnderWine");

    // One line is one argument.
    QTest::newRow("full address") << "https://example.com/a/b?q=1&r=2#part"
                                  << QByteArray("https://example.com/a/b?q=1&r=2#part\n")
                                  << QByteArray("https://example.com/a/b?q=1&r=2#part\n");
    // The space and the backquotes are percent-encoded, while $, brackets, semicolon and quotes
    // pass as they are. Had a shell read the text, $(id) would have been replaced by that
    // command's output, or the text split into several lines.
    QTest::newRow("shell characters stay one argument, unrun")
        << "https://example.com/$(id);echo `x` 'y'"
        << QByteArray("https://example.com/$(id);echo%20%60x%60%20'y'\n")
        << QByteArray("https://example.com/$(id);echo%20%60x%60%20'y'\n");
    QTest::newRow("bare host") << "www.example.com" << QByteArray("http://www.example.com\n")
                               << QByteArray("http://www.example.com/\n");
    QTest::newRow("bare host and port") << "localhost:8080/x" << QByteArray("http://localhost:8080/x\n")
                                        << QByteArray("http://localhost:8080/x\n");
    QTest::newRow("cmd opens as a host")
        << "cmd" << QByteArray("http://cmd\n") << QByteArray("http://cmd/\n");
    // 20 characters and 880 make 900, the most the shell takes under Wine. The line end belongs to
    // the record and is chopped off for the text to open.
    const QByteArray longest = "https://example.com/" + QByteArray(880, 'p') + "\n";
    QTest::newRow("address of 900 characters")
        << QString::fromLatin1(longest.chopped(1)) << longest << longest;
    QTest::newRow("pasted with its line end")
        << "https://example.com/pasted\n"
        << QByteArray("https://example.com/pasted\n") << QByteArray("https://example.com/pasted\n");
    // The host goes out in its ASCII form and the path as percent-encoded UTF-8, where ß is the
    // two bytes C3 9F.
    QTest::newRow("non-ASCII host and path")
        << QString::fromUtf8("https://bücher.example/straße")
        << QByteArray("https://xn--bcher-kva.example/stra%C3%9Fe\n")
        << QByteArray("https://xn--bcher-kva.example/stra%C3%9Fe\n");
}

void TestDesktopUrlOpener::handsOverTheAddress()
{
    QFETCH(QString, text);
    // Otherwise the wait below would end at once on what the row before left.
    QFile::remove(m_record);
    QCOMPARE(UrlOpener().open(text).kind, UrlOpener::Outcome::Opened);
    // Opened is returned when the desktop took the address, which may be before xdg-open has
    // written it down, so the record is polled for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 20000);
#ifdef Q_OS_WIN
    QTEST(recorded(), "argumentUnderWine");
#else
    QTEST(recorded(), "argument");
#endif
}

void TestDesktopUrlOpener::handsOverNothingButAnAddress_data()
{
    QTest::addColumn<QString>("text");

    // <probe> stands for the path of the program that says it started.
    QTest::newRow("path of a program") << "<probe>";
    QTest::newRow("file address of a program") << "file:///<probe>";
    QTest::newRow("Windows program path") << "C:\\Windows\\System32\\notepad.exe";
    QTest::newRow("file address") << "file:///C:/Windows/System32/calc.exe";
    QTest::newRow("local file") << "/tmp/some file.html";
    QTest::newRow("script scheme") << "javascript:alert(1)";
    QTest::newRow("port out of range") << "http://example.com:99999/";
    QTest::newRow("host that is a hyphen") << "http://-/";
    QTest::newRow("https without its colon") << "https//example.com";
}

// What is refused leaves no trace: an address opened after it is the only
// thing the desktop ever sees.
void TestDesktopUrlOpener::handsOverNothingButAnAddress()
{
    QFETCH(QString, text);
    text.replace(QStringLiteral("<probe>"), m_probe);
    QFile::remove(m_record);
    UrlOpener opener;
    // The kind matters: NotAnAddress means the text itself was refused, NotOpened that the desktop
    // did not take it.
    QCOMPARE(opener.open(text).kind, UrlOpener::Outcome::NotAnAddress);
    QCOMPARE(
        opener.open(QStringLiteral("https://example.com/after")).kind, UrlOpener::Outcome::Opened);
    // Waits for this very line and not just for any content, so that a stray record of the refused
    // text cannot end the wait early.
    QTRY_VERIFY_WITH_TIMEOUT(recorded().contains("https://example.com/after\n"), 20000);
    // The whole record is compared, so a "started" from the probe or a second address fails the
    // row.
    QCOMPARE(recorded(), QByteArray("https://example.com/after\n"));
}

void TestDesktopUrlOpener::saysWhyTheDesktopDidNotOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("reasonUnderWine");
    QTest::addColumn<bool>("withoutMailProgram");

    QTest::newRow("longer than a program's argument may be")
        << LongUrl << "No program could be started to open it."
        << "Under Wine the shell takes an address of at most 900 characters, and this one has "
           "140,020."
        << false;
    // The plain reason is left empty because this row is skipped everywhere but on Windows.
    QTest::newRow("mail, with no mail program") << "mailto:someone@example.com"
                                                << ""
                                                << "No associated application." << true;
}

// What the desktop did not take leaves no trace either, and the address
// opened after it is the only thing it sees.
void TestDesktopUrlOpener::saysWhyTheDesktopDidNotOpen()
{
    QFETCH(QString, text);
    QFETCH(bool, withoutMailProgram);
#ifdef Q_OS_WIN
    // Lives to the end of the function, so the mail keys are put back also when a failed check
    // returns early.
    std::optional<NoMailProgram> noMailProgram;
    if (withoutMailProgram) {
        noMailProgram.emplace();
        QVERIFY(noMailProgram->taken());
    }
    QFETCH(QString, reasonUnderWine);
    const QString reason = reasonUnderWine;
#else
    // xdg-open is started for mail too, and reports nothing it fails at.
    if (withoutMailProgram)
        TOVRANE_SKIP("only Windows' shell knows the program for mail at once");
    QFETCH(QString, reason);
#endif
    // The record must hold nothing from earlier rows, for it is compared whole at the end.
    QFile::remove(m_record);
#ifndef Q_OS_WIN
    // Qt's own word, with the whole address.
    if (text == LongUrl)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Launch failed"));
#endif
    UrlOpener opener;
    const UrlOpener::Outcome outcome = opener.open(text);
    QCOMPARE(outcome.kind, UrlOpener::Outcome::NotOpened);
    // The reason is shown to the user, so it is compared word for word.
    QCOMPARE(outcome.reason, reason);
    // The same opener is used again: a failed hand-over must not keep it from opening the next
    // address.
    QCOMPARE(
        opener.open(QStringLiteral("https://example.com/after")).kind, UrlOpener::Outcome::Opened);
    QTRY_VERIFY_WITH_TIMEOUT(recorded().contains("https://example.com/after\n"), 20000);
    QCOMPARE(recorded(), QByteArray("https://example.com/after\n"));
}

QTEST_MAIN(TestDesktopUrlOpener)
#include "tst_desktop_url_opener.moc"
