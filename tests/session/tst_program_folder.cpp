/*
 * Checks that ProgramFolder::find() reports no problem and gives the folder holding the file
 * TEST_PROGRAM names.
 */
#include "session/program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

class TestProgramFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isTheFolderOfTheProgramFile();
};

void TestProgramFolder::isTheFolderOfTheProgramFile()
{
    const ProgramFolder found = ProgramFolder::find();
    QVERIFY2(found.problem.isEmpty(), qPrintable(found.problem));
    // Canonical on both sides, so that a symbolic link in either path makes no difference.
    QCOMPARE(QFileInfo(found.path).canonicalFilePath(),
        QFileInfo(QFileInfo(QStringLiteral(TEST_PROGRAM)).absolutePath()).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_program_folder.moc"
