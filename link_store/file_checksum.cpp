/*
 * Reads a regular file once, in pieces of 1 MiB, and feeds the same bytes to two sums: the
 * ContentHash and a fold of each piece's recordChecksum. The size is counted from the bytes read.
 */
#include "link_store/file_checksum.h"

#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "link_store/record_checksum.h"

#include <QFile>

namespace {

constexpr qint64 PieceBytes = 1024 * 1024;

// Rotating by 29 bits before the XOR makes order count: folded(1, 0) is 2^29, folded(0, 1) is 1.
constexpr quint64 folded(quint64 sum, quint64 piece)
{
    return ((sum << 29) | (sum >> 35)) ^ piece;
}

} // namespace

FileChecksums checksumsOf(const QString &path)
{
    FileChecksums sums;
    QFile file;
    QString reason;
    if (FileSystem::openForReading(path, file, &reason) != FileSystem::Kind::Regular
        || !file.isOpen())
        return sums;
    ContentHash hash;
    QByteArray piece(PieceBytes, Qt::Uninitialized);
    for (;;) {
        // Whole pieces but for the last, however the system hands them over,
        // so that the sum depends on the bytes alone.
        qint64 filled = 0;
        while (filled < PieceBytes) {
            const qint64 got = file.read(piece.data() + filled, PieceBytes - filled);
            // The size and lasting sum may already cover earlier pieces; read is not set.
            if (got < 0)
                return sums;
            if (got == 0)
                break;
            filled += got;
        }
        // A file of exactly 2 MiB ends here, on its third pass.
        if (filled == 0)
            break;
        const QByteArrayView bytes(piece.constData(), filled);
        hash.add(bytes);
        sums.lasting = folded(sums.lasting, recordChecksum(bytes)) * 0x9E3779B185EBCA87ull;
        sums.size += filled;
        if (filled < PieceBytes)
            break;
    }
    sums.lasting = folded(sums.lasting, quint64(sums.size));
    sums.thisRun = hash.result();
    sums.read = true;
    return sums;
}
