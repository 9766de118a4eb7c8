/*
 * Checks which argument a text becomes when DesktopUrlOpener opens it, through a real child
 * process. initTestCase() must first write the script and set the environment, which the child
 * inherits; each row then clears the record, opens its text and waits for the script's line.
 */
#include "platform/url_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The real hand-over to the desktop: an xdg-open of our own, first on PATH,
// writes down the arguments it was given, one to a line.
class TestDesktopUrlOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void handsOverTheAddress_data();
    void handsOverTheAddress();

private:
    QTemporaryDir m_bin;
    QString m_record;
};

void TestDesktopUrlOpener::initTestCase()
{
    QVERIFY(m_bin.isValid());
    m_record = m_bin.filePath("opened.txt");
    QFile script(m_bin.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each argument gets its own line, so an address split in two would show as two lines.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                 + m_record.toUtf8() + "'\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QDir::toNativeSeparators(m_bin.path()).toUtf8() + ':' + qgetenv("PATH"));
    // These could name another browser to be started in place of the script.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
}

void TestDesktopUrlOpener::handsOverTheAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");

    // One line is one argument.
    QTest::newRow("full address") << "https://example.com/a/b?q=1&r=2#part"
                                  << "https://example.com/a/b?q=1&r=2#part\n";
    QTest::newRow("shell characters stay one argument, unrun")
        << "https://example.com/$(id);echo `x` 'y'"
        << "https://example.com/$(id);echo%20%60x%60%20'y'\n";
    QTest::newRow("bare host") << "www.example.com" << "http://www.example.com\n";
    QTest::newRow("local file") << "/tmp/some file.html" << "file:///tmp/some%20file.html\n";
}

void TestDesktopUrlOpener::handsOverTheAddress()
{
    QFETCH(QString, text);
    // Otherwise the wait below would be met by the previous row's record.
    QFile::remove(m_record);
    DesktopUrlOpener().open(text);
    QFile record(m_record);
    // The shell creates the file before printf writes to it, so existing is not enough: it must
    // hold something.
    QTRY_VERIFY_WITH_TIMEOUT(record.exists() && record.size() > 0, 20000);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QTEST(QString::fromUtf8(record.readAll()), "argument");
}

QTEST_MAIN(TestDesktopUrlOpener)
#include "tst_desktop_url_opener.moc"
