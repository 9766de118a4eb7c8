#include "link_store.h"

#include "link_column.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>

namespace {

// QSaveFile loses the system's reason when it cannot create or rename its
// temporary file, and reports only "Unknown error"; errno still holds it.
QString failureReason(const QSaveFile &file, int systemError)
{
    return systemError != 0 ? qt_error_string(systemError) : file.errorString();
}

} // namespace

const QString LinkStore::FileName = QStringLiteral("Tovrane.txt");

QString LinkStore::defaultFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(FileName);
}

LinkStore::LinkStore(QString filePath, QStringConverter::Encoding encoding)
    : m_filePath(std::move(filePath))
    , m_encoding(encoding)
{
}

LinkStore::LoadOutcome LinkStore::load(LinkColumn &names, LinkColumn &urls) const
{
    LoadOutcome outcome;
    QFile file(m_filePath);
    outcome.fileExists = file.exists();
    if (!outcome.fileExists)
        return outcome;
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.status = LinkFileFormat::ReadStatus::Unreadable;
        return outcome;
    }
    LinkFileFormat::ReadResult read = LinkFileFormat::read(file, m_encoding);
    outcome.status = read.status;
    names.appendEntries(std::move(read.names));
    urls.appendEntries(std::move(read.urls));
    return outcome;
}

LinkStore::SaveOutcome LinkStore::save(const LinkColumn &names, const LinkColumn &urls) const
{
    using LinkFileFormat::WriteStatus;
    SaveOutcome outcome;
    // Texts the 8-bit code page cannot hold would turn into question marks;
    // the whole file goes out as UTF-8 with a byte-order mark instead.
    const LinkFileFormat::WriteOptions attempts[] = {
        {m_encoding, false, true},
        {QStringConverter::Utf8, true, false},
    };
    for (const LinkFileFormat::WriteOptions &options : attempts) {
        QSaveFile file(m_filePath);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly)) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        errno = 0;
        const WriteStatus status = LinkFileFormat::write(file, names, urls, options);
        if (status == WriteStatus::NotRepresentable) {
            file.cancelWriting();
            continue;
        }
        if (status == WriteStatus::DeviceFailed || !file.commit()) {
            outcome.errorString = failureReason(file, errno);
            return outcome;
        }
        outcome.saved = true;
        return outcome;
    }
    return outcome;
}
