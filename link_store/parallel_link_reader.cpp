#include "link_store/parallel_link_reader.h"

#include "link_store/file_system.h"
#include "link_store/hashing_device.h"
#include "link_store/plain_record.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace ParallelLinkReader {

namespace {

using PlainRecord::Scan;

const QByteArrayView Utf8ByteOrderMark("\xEF\xBB\xBF");
// Beyond this many, the threads wait on each other for fresh memory more
// than they read.
constexpr unsigned MostThreads = 8;

struct Header
{
    qint64 end = 0; // where the first record starts
    qint64 count = 0;
    bool byteOrderMark = false;
};

// The count line as the saver writes it: digits and a line end, after the
// byte-order mark if there is one.
std::optional<Header> readHeader(const QFile &file, qint64 size)
{
    char bytes[32];
    const qint64 got = FileSystem::readAt(file, 0, bytes, qMin<qint64>(sizeof bytes, size));
    if (got <= 0)
        return std::nullopt;
    const QByteArrayView line(bytes, got);
    Header header;
    if (line.startsWith(Utf8ByteOrderMark)) {
        header.byteOrderMark = true;
        header.end = Utf8ByteOrderMark.size();
    }
    const qint64 digitsStart = header.end;
    // Few enough digits that the count cannot overflow.
    while (header.end < got && header.end - digitsStart < 18 && line[header.end] >= '0'
           && line[header.end] <= '9')
        header.count = header.count * 10 + (line[header.end++] - '0');
    if (header.end == digitsStart || !line.sliced(header.end).startsWith("\r\n"))
        return std::nullopt;
    header.end += 2;
    return header;
}

// A part of the file that one thread reads. The parts' nominal bounds lie on
// the hash's blocks; their records do not: a part's records start after the
// first line end in it, and its last record is the one that ends past the
// part's end, where the next part's records start when the guess was right.
struct Part
{
    qint64 begin = 0;
    qint64 end = 0;
    // Where its first record starts: known for the first part, found for
    // the others.
    qint64 start = -1;
    qint64 stop = -1; // where its last record ends
    TextList names;
    TextList urls;
    size_t hashShares = 0;
    bool plain = false;
};

class PartReader
{
public:
    PartReader(const QFile &file, qint64 fileSize, qint64 pieceBytes, Part &part,
               std::atomic<bool> &givenUp)
        : m_file(file)
        , m_fileSize(fileSize)
        , m_pieceBytes(pieceBytes)
        , m_part(part)
        , m_givenUp(givenUp)
        , m_buffer(2 * pieceBytes, Qt::Uninitialized)
        , m_bufferAt(part.begin)
        , m_nextRead(part.begin)
    {
    }

    // Whether the part holds only plain records; gives up as soon as any
    // other part has.
    bool read()
    {
        m_at = m_part.start >= 0 ? m_part.start : findFirstRecord();
        if (m_at < 0)
            return false;
        m_part.start = m_at;
        m_checkedTo = m_at;
        const bool last = m_part.end == m_fileSize;
        QByteArrayView name;
        QByteArrayView url;
        qint64 sinceLook = 0;
        while (last ? m_at != m_fileSize : m_at <= m_part.end) {
            if (++sinceLook == 4096) {
                sinceLook = 0;
                if (m_givenUp.load(std::memory_order_relaxed))
                    return false;
            }
            const char *const bytes = m_buffer.constData();
            const char *after = nullptr;
            // The first part's first record may start past what was read.
            const Scan scan = m_at < m_nextRead
                ? PlainRecord::scan(bytes + (m_at - m_bufferAt), bytes + m_used, name, url, after)
                : Scan::Incomplete;
            switch (scan) {
            case Scan::Record:
                m_names.append(name);
                m_urls.append(url);
                m_at = m_bufferAt + (after - bytes);
                break;
            case Scan::Incomplete:
                if (!readPiece())
                    return false;
                break;
            case Scan::Other:
                return false;
            }
        }
        if (!checkedUtf8())
            return false;
        m_part.stop = m_at;
        return true;
    }

private:
    qint64 findFirstRecord()
    {
        qint64 from = m_part.begin;
        for (;;) {
            const qint64 offset = from - m_bufferAt;
            const auto *const lineEnd = static_cast<const char *>(
                std::memchr(m_buffer.constData() + offset, '\n', m_used - offset));
            if (lineEnd)
                return m_bufferAt + (lineEnd - m_buffer.constData()) + 1;
            // A part without a line end holds no record's start.
            if (m_nextRead >= m_part.end || m_givenUp.load(std::memory_order_relaxed))
                return -1;
            from = m_nextRead;
            m_at = from;
            m_checkedTo = from;
            if (!readPiece())
                return -1;
        }
    }

    // The records read since the last look are UTF-8 when their bytes are:
    // the rest of a record is ASCII.
    bool checkedUtf8()
    {
        const QByteArrayView checked(m_buffer.constData() + (m_checkedTo - m_bufferAt),
                                     m_at - m_checkedTo);
        m_checkedTo = m_at;
        return checked.isValidUtf8();
    }

    // Reads the next piece after what the record being read has of the
    // buffer, hashing its blocks that lie in the part.
    bool readPiece()
    {
        if (m_checkedTo < m_at && !checkedUtf8())
            return false;
        // The buffer always ends where the next piece starts; what it holds
        // of the record being read moves to its front.
        const qint64 keptFrom = qMin(m_at, m_nextRead);
        const qint64 kept = m_nextRead - keptFrom;
        // A record longer than two pieces is left to the other reader.
        if (kept > m_pieceBytes)
            return false;
        std::memmove(m_buffer.data(), m_buffer.constData() + (keptFrom - m_bufferAt), kept);
        m_bufferAt = keptFrom;
        m_used = kept;
        const qint64 wanted = qMin(m_pieceBytes, m_fileSize - m_nextRead);
        if (wanted <= 0)
            return false;
        char *const piece = m_buffer.data() + m_used;
        if (FileSystem::readAt(m_file, m_nextRead, piece, wanted) != wanted)
            return false;
        for (qint64 at = 0; at < wanted && m_nextRead + at < m_part.end;
             at += ContentHash::BlockBytes) {
            const qint64 length = qMin<qint64>(ContentHash::BlockBytes, wanted - at);
            m_part.hashShares += ContentHash::shareOf(QByteArrayView(piece + at, length),
                                                      (m_nextRead + at) / ContentHash::BlockBytes);
        }
        m_used += wanted;
        m_nextRead += wanted;
        return true;
    }

    const QFile &m_file;
    const qint64 m_fileSize;
    const qint64 m_pieceBytes;
    Part &m_part;
    TextList::Filler m_names{m_part.names};
    TextList::Filler m_urls{m_part.urls};
    std::atomic<bool> &m_givenUp;
    QByteArray m_buffer;
    qint64 m_bufferAt; // where in the file the buffer's first byte is
    qint64 m_used = 0;
    qint64 m_nextRead;
    qint64 m_at = 0; // where the record being read starts
    qint64 m_checkedTo = 0;
};

void readPart(const QFile &file, qint64 size, qint64 pieceBytes, Part &part,
              std::atomic<bool> &givenUp)
{
    try {
        part.plain = PartReader(file, size, pieceBytes, part, givenUp).read();
    } catch (const std::exception &) {
        part.plain = false;
    }
    if (!part.plain)
        givenUp = true;
}

} // namespace

std::optional<Result> read(const QFile &file, qint64 size, bool utf8WithoutMark,
                           const Options &options)
{
    const qint64 piece
        = qMax<qint64>(1, options.pieceBytes / ContentHash::BlockBytes) * ContentHash::BlockBytes;
    const int threads = options.threads > 0
        ? options.threads
        : int(qBound(1u, std::thread::hardware_concurrency(), MostThreads));
    const qint64 wanted = qMin<qint64>(threads, size / qMax<qint64>(1, options.minPartBytes));
    if (wanted < 2)
        return std::nullopt;
    const std::optional<Header> header = readHeader(file, size);
    if (!header || (!header->byteOrderMark && !utf8WithoutMark))
        return std::nullopt;

    const qint64 partBytes = (size / wanted + piece - 1) / piece * piece;
    std::vector<Part> parts(size_t((size + partBytes - 1) / partBytes));
    for (size_t k = 0; k < parts.size(); ++k) {
        parts[k].begin = qint64(k) * partBytes;
        parts[k].end = qMin(size, parts[k].begin + partBytes);
    }
    parts.front().start = header->end;

    std::atomic<bool> givenUp{false};
    std::vector<std::thread> helpers;
    try {
        for (size_t k = 1; k < parts.size(); ++k)
            helpers.emplace_back(readPart, std::cref(file), size, piece, std::ref(parts[k]),
                                 std::ref(givenUp));
    } catch (const std::system_error &) {
        givenUp = true;
    }
    readPart(file, size, piece, parts.front(), givenUp);
    for (std::thread &helper : helpers)
        helper.join();
    if (givenUp || helpers.size() + 1 != parts.size())
        return std::nullopt;

    Result result;
    qint64 records = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k + 1 < parts.size() && parts[k].stop != parts[k + 1].start)
            return std::nullopt;
        records += parts[k].names.size();
        result.hash += parts[k].hashShares;
    }
    if (parts.back().stop != size || records != header->count)
        return std::nullopt;
    for (Part &part : parts) {
        result.read.names.append(std::move(part.names));
        result.read.urls.append(std::move(part.urls));
    }
    return result;
}

} // namespace ParallelLinkReader
