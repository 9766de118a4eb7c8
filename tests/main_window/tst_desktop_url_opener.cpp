#include "main_window/url_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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

private:
    QByteArray recorded() const;

    QString m_record;
    // A program that, started, writes "started" where the desktop's
    // arguments go.
    QTemporaryDir m_probeDir;
    QString m_probe;
};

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
    QVERIFY(m_probeDir.isValid());
#ifdef Q_OS_WIN
    m_probe = QDir::toNativeSeparators(m_probeDir.filePath("probe.cmd"));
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
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QByteArray TestDesktopUrlOpener::recorded() const
{
    QFile record(m_record);
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

void TestDesktopUrlOpener::addressFor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("address"); // empty: refused

    QTest::newRow("full address") << "https://example.com/a?b=1#c"
                                  << QUrl("https://example.com/a?b=1#c");
    QTest::newRow("scheme in capitals") << "HTTPS://Example.com/A" << QUrl("https://example.com/A");
    QTest::newRow("bare host") << "www.example.com" << QUrl("http://www.example.com");
    QTest::newRow("bare host and path") << "www.example.com/a b" << QUrl("http://www.example.com/a%20b");
    QTest::newRow("bare host and port") << "localhost:8080/x" << QUrl("http://localhost:8080/x");
    QTest::newRow("highest port") << "http://example.com:65535/" << QUrl("http://example.com:65535/");
    QTest::newRow("IPv4 address") << "http://192.0.2.1/" << QUrl("http://192.0.2.1/");
    QTest::newRow("IPv6 address") << "http://[2001:db8::1]:8080/" << QUrl("http://[2001:db8::1]:8080/");
    QTest::newRow("non-ASCII host") << QString::fromUtf8("https://bücher.example/")
                                    << QUrl(QString::fromUtf8("https://bücher.example/"));
    QTest::newRow("host name ending in the root's dot") << "http://example.com./"
                                                       << QUrl("http://example.com./");
    QTest::newRow("mail") << "mailto:someone@example.com" << QUrl("mailto:someone@example.com");
    QTest::newRow("mail to an address of digits") << "mailto:123@example.com"
                                                  << QUrl("mailto:123@example.com");
    QTest::newRow("ftp") << "ftp://ftp.example.com/pub" << QUrl("ftp://ftp.example.com/pub");
    // A program's name reads as a host, and opens in the browser.
    QTest::newRow("cmd") << "cmd" << QUrl("http://cmd");
    QTest::newRow("calc") << "calc" << QUrl("http://calc");

    // Read once, as typed: never again as a host named after the scheme.
    QTest::newRow("port out of range") << "http://example.com:99999/" << QUrl();
    QTest::newRow("port out of range, no scheme") << "example.com:99999" << QUrl();
    QTest::newRow("port zero") << "http://example.com:0/" << QUrl();
    QTest::newRow("host that is a hyphen") << "http://-/" << QUrl();
    QTest::newRow("label ending in a hyphen") << "https://example-.com/" << QUrl();
    QTest::newRow("empty label") << "http://example..com/" << QUrl();
    QTest::newRow("label too long") << "http://" + QString(64, u'a') + ".example/" << QUrl();
    QTest::newRow("empty host") << "http:///path" << QUrl();
    QTest::newRow("scheme alone") << "https://" << QUrl();
    QTest::newRow("scheme without slashes") << "http:example.com" << QUrl();
    QTest::newRow("mail without an address") << "mailto:" << QUrl();
    QTest::newRow("mail address without its scheme") << "someone@example.com" << QUrl();
    QTest::newRow("other scheme before a digit") << "javascript:1@example.com" << QUrl();
    QTest::newRow("spaces in the host") << "not a url at all" << QUrl();
    QTest::newRow("Windows program path") << "C:\\Windows\\System32\\notepad.exe" << QUrl();
    QTest::newRow("Windows program, slashes") << "C:/Windows/System32/calc.exe" << QUrl();
    QTest::newRow("file address") << "file:///C:/Windows/System32/cmd.exe" << QUrl();
    QTest::newRow("Unix program path") << "/usr/bin/xterm" << QUrl();
    QTest::newRow("relative path") << "./setup.sh" << QUrl();
    QTest::newRow("network share") << "\\\\server\\share\\setup.exe" << QUrl();
    QTest::newRow("script scheme") << "javascript:alert(1)" << QUrl();
    QTest::newRow("other scheme") << "ms-settings:privacy" << QUrl();
    QTest::newRow("empty") << "" << QUrl();
}

void TestDesktopUrlOpener::addressFor()
{
    QFETCH(QString, text);
    QTEST(DesktopUrlOpener::addressFor(text), "address");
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
    QTest::newRow("non-ASCII host and path")
        << QString::fromUtf8("https://bücher.example/straße")
        << QByteArray("https://xn--bcher-kva.example/stra%C3%9Fe\n")
        << QByteArray("https://xn--bcher-kva.example/stra%C3%9Fe\n");
}

void TestDesktopUrlOpener::handsOverTheAddress()
{
    QFETCH(QString, text);
    QFile::remove(m_record);
    DesktopUrlOpener().open(text);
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
}

// What is refused leaves no trace: an address opened after it is the only
// thing the desktop ever sees.
void TestDesktopUrlOpener::handsOverNothingButAnAddress()
{
    QFETCH(QString, text);
    text.replace(QStringLiteral("<probe>"), m_probe);
    QFile::remove(m_record);
    DesktopUrlOpener opener;
    QVERIFY(!opener.open(text));
    QVERIFY(opener.open(QStringLiteral("https://example.com/after")));
    QTRY_VERIFY_WITH_TIMEOUT(recorded().contains("https://example.com/after\n"), 20000);
    QCOMPARE(recorded(), QByteArray("https://example.com/after\n"));
}

QTEST_MAIN(TestDesktopUrlOpener)
#include "tst_desktop_url_opener.moc"
