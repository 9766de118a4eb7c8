#pragma once

#include "link_store/link_file_format.h"

#include <QString>

class LinkColumn;

// Reads the link file into the two lists and writes them back to it.
class LinkStore
{
public:
    static const QString FileName;

    // The link file beside the program.
    static QString defaultFilePath();

    explicit LinkStore(QString filePath,
                       QStringConverter::Encoding encoding = QStringConverter::System);

    QString filePath() const { return m_filePath; }

    struct LoadOutcome
    {
        bool fileExists = false;
        LinkFileFormat::ReadStatus status = LinkFileFormat::ReadStatus::Complete;
    };
    // Only appends to the lists, which are expected to be empty.
    LoadOutcome load(LinkColumn &names, LinkColumn &urls) const;

    struct SaveOutcome
    {
        bool saved = false;
        QString errorString;
        QString backupPath; // where the file as it was went, when asked to keep it
    };
    enum class Original { Replace, KeepAsBackup };
    // Replaces the file whole: until the new contents are complete the old
    // file stays as it was. Kept as a backup, the old file is moved aside,
    // not copied, so its bytes survive even when they cannot be read. A save
    // whose new file is in place but whose folder could not be synced to
    // disk is not saved; backupPath still says where the old file went.
    SaveOutcome save(const LinkColumn &names, const LinkColumn &urls,
                     Original original = Original::Replace) const;

    // The first of Tovrane.txt.bak, Tovrane.txt.1.bak, ... that does not exist.
    QString freeBackupPath() const;

private:
    QString m_filePath;
    QStringConverter::Encoding m_encoding;
};
