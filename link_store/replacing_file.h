#pragma once

#include <QFile>

// What QSaveFile does on Windows, but patient with readers: a new file is
// written beside the one it is to replace and takes its place at commit().
// Windows refuses to replace a file that another program holds open without
// leave to delete it, as indexers, backup tools and virus scanners do for
// a moment; QSaveFile then fails at once and drops the new file.
class ReplacingFile : public QFile
{
public:
    // How long commit() keeps trying to replace a file held open.
    static constexpr int PatienceMs = 2000;

    explicit ReplacingFile(const QString &target);
    ~ReplacingFile() override;

    bool open(OpenMode mode) override;
    // Closes the new file and puts it in place of the old one, trying again
    // while another program holds either; the new file is gone when it
    // cannot.
    bool commit();
    void cancelWriting();

protected:
    // Straight to the system, which keeps its reason: through the C runtime
    // a full disk reads "Invalid argument".
    qint64 writeData(const char *data, qint64 size) override;

private:
    QString m_target;
    QString m_newFile;
};
