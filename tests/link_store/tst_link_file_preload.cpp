/*
 * Checks that LinkFilePreload reads a link file ahead of need and hands the result over through
 * take() one time only. With an empty path, or when the thread cannot be started, take() gives
 * nothing and the caller has to read the file itself.
 */
#include "allocation_failure.h"
#include "link_file_fixture.h"
#include "link_store/link_file_preload.h"

#include <QTest>

class TestLinkFilePreload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheFileOnce();
    void readsNothingWithoutAPath();
    void aThreadThatCannotStartLeavesTheReadToTheTaker();
};

namespace {

const QByteArray Two("2\r\n1,\"Example\",\"https://example.com\"\r\n"
                     "2,\"Debian\",\"https://www.debian.org\"\r\n");

} // namespace

void TestLinkFilePreload::readsTheFileOnce()
{
    LinkFileFixture file;
    file.write(Two);
    LinkFilePreload preload(file.path());
    std::optional<LinkStore::Loaded> first = preload.take();
    QVERIFY(first);
    QCOMPARE(first->names.toStringList(), (QStringList { "Example", "Debian" }));
    QCOMPARE(first->urls.toStringList(),
        (QStringList { "https://example.com", "https://www.debian.org" }));
    QCOMPARE(first->fingerprint.kind, FileSystem::Kind::Regular);
    QCOMPARE(first->status, LinkFileFormat::ReadStatus::Complete);
    QVERIFY(first->fingerprint.hashed);
    QVERIFY(LinkStore(file.path()).isAsLoaded(first->fingerprint));
    QVERIFY(!preload.take());
}

void TestLinkFilePreload::readsNothingWithoutAPath()
{
    QVERIFY(!LinkFilePreload(QString()).take());
}

void TestLinkFilePreload::aThreadThatCannotStartLeavesTheReadToTheTaker()
{
    LinkFileFixture file;
    file.write(Two);
    // Copied before the failure is armed, so that no allocation for the path can use it up.
    const QString path = file.path();
    std::optional<LinkFilePreload> preload;
    // Zero lets the very next allocation fail. A value of -1 afterwards shows that the failure did
    // happen, inside the constructor, which must not let the exception out.
    allocationsBeforeFailure = 0;
    QVERIFY_THROWS_NO_EXCEPTION(preload.emplace(path));
    const bool failed = allocationsBeforeFailure == -1;
    allocationsBeforeFailure = -1;
    QVERIFY(failed);
    QVERIFY(!preload->take());
}

QTEST_GUILESS_MAIN(TestLinkFilePreload)
#include "tst_link_file_preload.moc"
