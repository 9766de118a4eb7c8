/*
 * Provokes two saves that must fail, one onto a read-only file and one into a missing folder, and
 * compares the error text of the outcome with the reason each data row expects. The row for the
 * missing folder gets its text from the system at run time, so the test holds in whatever language
 * Windows speaks.
 */
#include "link_file_fixture.h"
#include "link_store/link_store.h"
#include "listed_texts.h"

#include <QDir>
#include <QTest>

#include <qt_windows.h>

// A failed save on Windows names the reason Windows gave, in Windows' words.
class TestSaveReasonWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesTheSystemsReason_data();
    void namesTheSystemsReason();
};

namespace {

QString windowsText(DWORD error)
{
    wchar_t buffer[512];
    // With no arguments passed, inserts must be ignored. The system ends its messages with a line
    // break, which trimmed() takes off; a failed call gives length 0 and so an empty text.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, buffer, 512, nullptr);
    return QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed();
}

} // namespace

void TestSaveReasonWindows::namesTheSystemsReason_data()
{
    // Where Qt looks before it asks the system, the reason is Qt's; %1 is
    // the link file's path.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only link file") << "read-only"
                                         << "Existing file %1 is not writable";
    QTest::newRow("folder that is not there") << "no folder" << windowsText(ERROR_PATH_NOT_FOUND);
}

void TestSaveReasonWindows::namesTheSystemsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    LinkFileFixture fixture;
    QString path = fixture.path();
    const QByteArray old("1\r\n1,\"Old\",\"https://example.com/old\"\r\n");
    if (kind == QLatin1String("read-only")) {
        fixture.write(old);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser | QFile::ReadOther));
    } else {
        path = QDir(fixture.dirPath()).filePath(QStringLiteral("missing/Tovrane.txt"));
    }

    const ListedTexts names({ QStringLiteral("New") });
    const ListedTexts urls({ QStringLiteral("https://example.com/new") });
    const LinkStore::SaveOutcome outcome = LinkStore(path).save(names, urls);
    QVERIFY(!outcome.saved);
    // Only the reason with a place for the path is filled in, with backslashes as Windows writes
    // paths.
    QCOMPARE(outcome.errorString,
        reason.contains(u"%1") ? reason.arg(QDir::toNativeSeparators(path)) : reason);
    if (kind == QLatin1String("read-only")) {
        QCOMPARE(fixture.read(), old);
        // Windows does not delete a read-only file, so it is made writable again before the
        // fixture goes.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
}

QTEST_MAIN(TestSaveReasonWindows)
#include "tst_save_reason_windows.moc"
