#include "window_fixture.h"

#include <QTest>

// What a later start from the same folder asks of the window.
class TestForm1BringToFront : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bringToFront_data();
    void bringToFront();
};

void TestForm1BringToFront::bringToFront_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("cameForward");

    QTest::newRow("shown") << "" << true;
    QTest::newRow("minimised") << "minimise" << true;
    // On its way out: a later start must wait for it, not be told it came.
    QTest::newRow("closed") << "close" << false;
}

void TestForm1BringToFront::bringToFront()
{
    QFETCH(QString, before);
    QFETCH(bool, cameForward);

    WindowFixture fixture;
    Form1 &window = *fixture.window;
    if (before == "minimise") {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    } else if (before == "close") {
        QVERIFY(window.close());
    }

    QCOMPARE(window.bringToFront(), cameForward);
    QCOMPARE(window.isVisible(), cameForward);
    QVERIFY(!window.isMinimized());
    if (cameForward)
        QVERIFY(QTest::qWaitForWindowActive(&window));
}

QTEST_MAIN(TestForm1BringToFront)
#include "tst_form1_bring_to_front.moc"
