#pragma once

#include "link_store/file_system.h"
#include "link_store/link_file_format.h"

#include <QString>

#include <functional>
#include <optional>

// Reads the link file into the two lists and writes them back to it.
class LinkStore {
public:
    static inline const QString FileName = QStringLiteral("Tovrane.txt");

    explicit LinkStore(
        QString filePath, QStringConverter::Encoding encoding = QStringConverter::System)
        : m_filePath(std::move(filePath))
        , m_encoding(encoding)
    {
    }
    virtual ~LinkStore() = default;

    QString filePath() const { return m_filePath; }
    // The file a save replaces: the link file, or what a symbolic link
    // there leads to. Backups go beside it.
    QString replacedPath() const;

    // What the file held when it was read, to tell at closing whether
    // another program changed it since.
    struct Fingerprint {
        FileSystem::Kind kind = FileSystem::Kind::Missing;
        qint64 size = -1;
        bool hashed = false; // false when the bytes could not be read
        quint64 hash = 0; // XXH3 of the bytes, the same in every run
    };

    // What a load read, the links' two columns equally long, and what from.
    struct Loaded : LinkFileFormat::ReadResult {
        Fingerprint fingerprint;
    };
    // Anything but a regular file is left unopened, unread, and reads as
    // Unreadable.
    virtual Loaded load() const;

    // Whether the file still holds the bytes the fingerprint was taken of.
    // One that another program holds without leave to read it is waited for
    // this long, as a save on Windows waits for one held without leave to
    // replace it, and then judged by its kind and size.
    static constexpr int ReadPatienceMs = 2000;
    bool isAsLoaded(const Fingerprint &loaded) const;

    struct SaveOutcome {
        bool saved = false;
        QString errorString;
        QString backupPath; // where the file as it was went, when asked to keep it
        std::optional<Fingerprint> newFile; // once put in place
    };
    enum class Original { Replace, KeepAsBackup };
    // Chosen now, or once the new file is complete and about to take the
    // old one's place, knowing that file: a choice that has to read the
    // whole old file then reads it while the new one is written.
    struct OriginalChoice : std::function<Original(const Fingerprint &newFile)> {
        using function::function;
        OriginalChoice(Original original)
            : function([original](const Fingerprint &) { return original; })
        {
        }
    };
    // Replaces the file whole: until the new contents are complete the old
    // file stays as it was. Kept as a backup, the old file gets the backup's
    // name as a second name before the new file takes its place, so that
    // it is never without its own name; where the file system has no
    // second names it is copied, and failing that moved aside and back. A
    // save whose new file is in place but whose folder could not be synced
    // to disk is not saved; backupPath still says where the old file went.
    // What is not a regular file is never replaced.
    virtual SaveOutcome save(const TextList &names, const TextList &urls,
        const OriginalChoice &original = Original::Replace) const;

    // A save writes its new file beside the one it replaces under that one's
    // name, ".saving-" and eight lower-case letters or digits, so that what a
    // save cut short by a kill or a power cut leaves is told from any file
    // of the user's; these are the ones there now.
    QStringList leftoverNewFiles() const;

private:
    QString m_filePath;
    QStringConverter::Encoding m_encoding;
};
