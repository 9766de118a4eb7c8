/*
 * Feeds arbitrary bytes to the link file reader and aborts when a rule about the result is broken.
 * Each input is read as UTF-8 and as Latin-1; for each, check bounds the size of the lists, reads
 * the bytes again in small pieces, then writes the lists out and loads them back. Nothing is kept
 * between inputs, so a failure can be repeated from its bytes alone.
 */
#include "link_store/link_file_format.h"
#include "piecemeal_buffer.h"
#include "listed_texts.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using LinkFileFormat::ReadResult;
using LinkFileFormat::ReadStatus;
using LinkFileFormat::WriteStatus;

void require(bool holds, const char *what)
{
    // Aborting is how the fuzzer learns of a failure, and unlike assert it also works in builds
    // with NDEBUG.
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

ReadResult readBytes(const QByteArray &bytes, QStringConverter::Encoding encoding,
                     qint64 pieceBytes = std::numeric_limits<qint64>::max())
{
    PiecemealBuffer buffer(pieceBytes);
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LinkFileFormat::read(buffer, encoding);
}

bool onlyAscii(const QStringList &texts)
{
    for (const QString &text : texts) {
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                return false;
        }
    }
    return true;
}

// The way the store saves: the 8-bit encoding when it holds every text,
// UTF-8 with its byte-order mark when it does not; a UTF-8 file that holds
// more than ASCII has the mark too.
QByteArray writeLists(const ReadResult &lists, QStringConverter::Encoding encoding)
{
    const ListedTexts names(lists.names.toStringList());
    const ListedTexts urls(lists.urls.toStringList());
    const bool byteOrderMark = LinkFileFormat::isUtf8(encoding)
        && !(onlyAscii(names.entries) && onlyAscii(urls.entries));
    // The attempts are made in order. Latin-1 has no byte for U+03A9, for example, so a list
    // holding it has to go to the second.
    const LinkFileFormat::WriteOptions attempts[] = {
        {encoding, byteOrderMark},
        {QStringConverter::Utf8, true},
    };
    for (const LinkFileFormat::WriteOptions &options : attempts) {
        // Each attempt gets a new buffer, so bytes left by one that gave up cannot end up in the
        // result.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const WriteStatus status = LinkFileFormat::write(buffer, names, urls, options);
        if (status == WriteStatus::NotRepresentable)
            continue;
        require(status == WriteStatus::Written, "writing to a buffer failed");
        return buffer.data();
    }
    // require does not return from this, and the line after it only satisfies the return type.
    require(false, "no encoding could write the lists");
    return QByteArray();
}

qsizetype textLength(const TextList &texts)
{
    qsizetype length = 0;
    for (qsizetype row = 0; row < texts.size(); ++row)
        length += texts.at(row).size();
    return length;
}

void check(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    const ReadResult loaded = readBytes(bytes, encoding);
    require(loaded.names.size() == loaded.urls.size(), "the lists differ in length");
    // Every field of a record takes at least one byte, and no byte decodes
    // to more than one UTF-16 unit: what is loaded grows with the input only.
    require(3 * loaded.names.size() < bytes.size() || loaded.names.isEmpty(),
            "more records than the input has room for");
    require(textLength(loaded.names) + textLength(loaded.urls) <= bytes.size(),
            "more text than input");

    // The pieces are 1 to 7 bytes long, depending on the input's length: 20 bytes are read 7 at a
    // time, 21 bytes one at a time. This moves the cuts into characters and line ends, yet the
    // same input is always cut the same way.
    const ReadResult piecemeal = readBytes(bytes, encoding, 1 + bytes.size() % 7);
    require(piecemeal.status == loaded.status
                && piecemeal.names.toStringList() == loaded.names.toStringList()
                && piecemeal.urls.toStringList() == loaded.urls.toStringList(),
            "reading in pieces gives another result");

    // Even lists from an input that was only partly readable must save to a file that loads
    // completely.
    const ReadResult reloaded = readBytes(writeLists(loaded, encoding), encoding);
    require(reloaded.status == ReadStatus::Complete, "a saved file does not load completely");
    require(reloaded.names.toStringList() == loaded.names.toStringList(),
            "names changed through a save and load");
    require(reloaded.urls.toStringList() == loaded.urls.toStringList(),
            "URLs changed through a save and load");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes are wrapped and not copied, so they may be used only until this call returns.
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes, QStringConverter::Utf8);
    // Latin-1 stands in for an 8-bit code page.
    check(bytes, QStringConverter::Latin1);
    return 0;
}
