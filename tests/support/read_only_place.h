#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Makes a file or folder one that no one may write, whoever runs the test:
// by its mode, and for root, whom modes do not stop, by the immutable
// attribute. Undone when it goes.
class ReadOnlyPlace
{
public:
    explicit ReadOnlyPlace(const QString &path)
        : m_path(QFile::encodeName(path))
    {
#ifdef Q_OS_LINUX
        struct stat status;
        if (::stat(m_path.constData(), &status) != 0)
            return;
        m_mode = quint32(status.st_mode & 07777);
        if (::geteuid() == 0) {
            m_immutable = setImmutable(true);
            m_applied = m_immutable;
        } else {
            m_applied = ::chmod(m_path.constData(), mode_t(m_mode & ~0222u)) == 0;
        }
#endif
    }

    ~ReadOnlyPlace()
    {
#ifdef Q_OS_LINUX
        if (m_immutable)
            setImmutable(false);
        else if (m_applied)
            ::chmod(m_path.constData(), mode_t(m_mode));
#endif
    }

    ReadOnlyPlace(const ReadOnlyPlace &) = delete;
    ReadOnlyPlace &operator=(const ReadOnlyPlace &) = delete;

    bool applied() const { return m_applied; }
    // What the system says to a write there: the immutable attribute stops
    // root with EPERM, a mode everyone else with EACCES.
    QString refusal() const
    {
        return m_immutable ? QStringLiteral("Operation not permitted")
                           : QStringLiteral("Permission denied");
    }

private:
#ifdef Q_OS_LINUX
    bool setImmutable(bool on) const
    {
        const int descriptor = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(descriptor);
        return done;
    }
#endif

    QByteArray m_path;
    quint32 m_mode = 0;
    bool m_applied = false;
    bool m_immutable = false;
};
