#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A folder of its own for one test's link file.
class LinkFileFixture
{
public:
    LinkFileFixture() { QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString())); }

    QString path() const { return m_dir.filePath(QStringLiteral("Tovrane.txt")); }
    QString dirPath() const { return m_dir.path(); }

    void write(const QByteArray &bytes) const
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray read() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    bool exists() const { return QFile::exists(path()); }

private:
    QTemporaryDir m_dir;
};
