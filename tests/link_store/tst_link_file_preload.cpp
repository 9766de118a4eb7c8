#include "link_file_fixture.h"
#include "link_store/link_file_preload.h"

#include <QTest>

#include <cstdlib>
#include <new>

class TestLinkFilePreload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheFileOnce();
    void readsNothingWithoutAPath();
    void aThreadThatCannotStartLeavesTheReadToTheTaker();
};

namespace {

// Armed, the next allocation on this thread fails, as on a machine out of
// memory.
thread_local bool failNextAllocation = false;

} // namespace

void *operator new(std::size_t size)
{
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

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
    QCOMPARE(first->names.toStringList(), (QStringList{"Example", "Debian"}));
    QCOMPARE(first->urls.toStringList(),
             (QStringList{"https://example.com", "https://www.debian.org"}));
    QCOMPARE(first->outcome.fingerprint.kind, FileSystem::Kind::Regular);
    QCOMPARE(first->outcome.status, LinkFileFormat::ReadStatus::Complete);
    QVERIFY(first->outcome.fingerprint.hashed);
    QVERIFY(LinkStore(file.path()).isAsLoaded(first->outcome.fingerprint));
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
    const QString path = file.path();
    std::optional<LinkFilePreload> preload;
    failNextAllocation = true;
    QVERIFY_THROWS_NO_EXCEPTION(preload.emplace(path));
    const bool failed = !failNextAllocation;
    failNextAllocation = false;
    QVERIFY(failed);
    QVERIFY(!preload->take());
}

QTEST_GUILESS_MAIN(TestLinkFilePreload)
#include "tst_link_file_preload.moc"
