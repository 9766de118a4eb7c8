#pragma once

#include "link_file_format.h"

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
    };
    // Replaces the file whole: until the new contents are complete the old
    // file stays as it was.
    SaveOutcome save(const LinkColumn &names, const LinkColumn &urls) const;

private:
    QString m_filePath;
    QStringConverter::Encoding m_encoding;
};
