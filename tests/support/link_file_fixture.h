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

    void write(const QByteArray &bytes) const { writeFile(path(), bytes); }
    QByteArray read() const { return readFile(path()); }

    // A file that no save can replace, whoever runs the test: its
    // replacement is made under a longer name first, and at the longest name
    // a folder allows, that name cannot be made.
    QString unreplaceableFile(const QByteArray &bytes) const
    {
        const QString longest = m_dir.filePath(QString(250, u'n'));
        writeFile(longest, bytes);
        return longest;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    bool exists() const { return QFile::exists(path()); }

private:
    QTemporaryDir m_dir;
};
