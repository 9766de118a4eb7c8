#pragma once

#include <QString>

class QFile;

// What the link file needs of the file system beyond Qt. Paths lead through
// symbolic links to what they name.
namespace FileSystem {

enum class Kind {
    Missing,
    Regular,
    Other, // a folder, FIFO, device or socket: never read as a list, never replaced
};

Kind kindAt(const QString &path);

// Opens the file for reading only when it is a regular file, without ever
// waiting on a FIFO or device to be ready; file stays closed otherwise.
Kind openForReading(const QString &path, QFile &file);

// More than one name for a regular file (hard links): a save gives this name
// a file of its own, and the other names keep the old one.
bool hasOtherNames(const QString &path);

// The place that keeps a file from being written there, the file or its
// folder, and the system's reason; both empty when nothing does.
struct WriteProblem {
    QString place;
    QString reason;
};
WriteProblem writeProblem(const QString &path);

// Puts the data written through the open file's descriptor on disk; a file
// system that cannot sync has nothing to make durable, and that is no
// failure. A failure leaves the system's reason for SystemError::last().
bool syncToDisk(int handle);
// A new name is on disk only once the folder that holds it is. A folder that
// cannot be opened cannot be synced either, and is left to the file system.
bool syncFolderOf(const QString &path);

// The first of path.bak, path.1.bak, ... that does not exist.
QString freeBackupPath(const QString &path);

} // namespace FileSystem

// The reason the system gave for the last call of the program's that failed:
// errno on Unix, GetLastError() on Windows, where Qt's file code leaves errno
// alone.
namespace SystemError {

void clear();
// 0 when no call has failed since clear(); qt_error_string() gives the
// system's own words for it on both.
int last();

} // namespace SystemError
