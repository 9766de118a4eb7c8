/*
 * Takes write permission from a temporary folder and tries to create a file there; if that still
 * works, it sets the immutable attribute on Linux and tries again for the final answer.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// A folder in which nothing can be created, whoever runs the test: without
// write permission, and where that does not stop the user (root), also
// immutable. isReadOnly() says whether either held.
class ReadOnlyFolder {
public:
    ReadOnlyFolder()
    {
        QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        if (!refusesNewFiles())
            setImmutable(true);
        m_readOnly = refusesNewFiles();
    }

    ~ReadOnlyFolder()
    {
        // The attribute goes first: while it is set, neither the mode can be changed nor the
        // folder removed, which m_dir does after this body.
        setImmutable(false);
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_dir.path(); }
    bool isReadOnly() const { return m_readOnly; }

private:
    bool refusesNewFiles() const
    {
        QFile probe(QDir(m_dir.path()).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

    void setImmutable(bool immutable)
    {
#ifdef Q_OS_LINUX
        const int descriptor = ::open(
            QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A failure here is not reported; the second probe in the constructor shows whether the
        // folder refuses files.
        if (descriptor < 0)
            return;
        int flags = 0;
        if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            // Changes the one bit in the flags just read, so that the folder's other attributes
            // are kept.
            flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
        }
        ::close(descriptor);
#else
        Q_UNUSED(immutable)
#endif
    }

    QTemporaryDir m_dir;
    bool m_readOnly = false;
};
