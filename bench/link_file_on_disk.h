#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A link file in a folder of its own, removed with it.
class LinkFileOnDisk
{
public:
    explicit LinkFileOnDisk(const QByteArray &bytes)
    {
        QFile file(path());
        written = m_dir.isValid() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QString path() const { return m_dir.filePath(QStringLiteral("Tovrane.txt")); }

    QByteArray read() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool written = false;

private:
    QTemporaryDir m_dir;
};
