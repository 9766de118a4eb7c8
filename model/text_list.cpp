#include "model/text_list.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Small enough that a change moves little, large enough that a million
// texts take few blocks.
constexpr qsizetype BlockBytes = 64 * 1024;
constexpr qsizetype BlockTexts = 4096;
// A text this long has a block of its own.
constexpr qsizetype LongTextBytes = 4096;

// Room for the UTF-8 of any text this long, or the list cannot hold it.
qsizetype utf8Room(qsizetype length)
{
    constexpr qsizetype largest = std::numeric_limits<quint32>::max() / 3;
    if (length > largest)
        throw std::length_error("text too long for a text list");
    return 3 * length;
}

// QString::fromUtf8 drops a byte-order mark that starts the bytes; in a
// list it is the start of a text.
QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                       | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// A word at a time: a load looks at every byte it read.
bool beyondAscii(QByteArrayView bytes)
{
    quint64 seen = 0;
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        seen |= word;
    }
    for (; at < bytes.size(); ++at)
        seen |= static_cast<unsigned char>(bytes[at]);
    return seen & 0x8080808080808080ULL;
}

} // namespace

QByteArray TextList::utf8Of(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes(utf8Room(text.size()), Qt::Uninitialized);
    bytes.truncate(encoder.appendToBuffer(bytes.data(), text) - bytes.constData());
    return bytes;
}

TextList::TextList(const QStringList &texts)
{
    for (const QString &text : texts)
        append(text);
}

TextList::Place TextList::placeOf(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < m_size);
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const qsizetype block = (after - m_firstRows.begin()) - 1;
    return {block, row - m_firstRows[block]};
}

QString TextList::at(qsizetype row) const
{
    return decoded(utf8At(row));
}

QByteArrayView TextList::utf8At(qsizetype row) const
{
    const Place place = placeOf(row);
    return m_blocks[place.block].textAt(place.index);
}

QString TextList::prefixAt(qsizetype row, qsizetype maxLength) const
{
    QByteArrayView bytes = utf8At(row);
    // Every UTF-16 unit takes at most three bytes; a cut inside a character
    // goes back to its start.
    if (bytes.size() > 3 * maxLength) {
        qsizetype cut = 3 * maxLength;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes = bytes.first(cut);
    }
    QString text = decoded(bytes);
    if (text.size() > maxLength) {
        text.truncate(maxLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// Texts run alike: a new block has room for as many as the block before
// held, with none to spare and no copies on the way.
TextList::Block &TextList::newBlock()
{
    const qsizetype texts = m_blocks.empty() ? 16 : qsizetype(m_blocks.back().ends.size());
    if (!m_blocks.empty())
        closeLastBlock();
    m_blocks.emplace_back();
    m_firstRows.push_back(m_size);
    Block &block = m_blocks.back();
    block.ends.reserve(texts);
    return block;
}

// A block no text will be appended to gives back its spare room, when it
// has much: a block closed because the next text did not fit is all but
// full, and copying it to shed a few bytes would cost a load its time.
void TextList::closeLastBlock()
{
    Block &last = m_blocks.back();
    if (last.bytes.capacity() - last.bytes.size() > last.bytes.size() / 8)
        last.bytes.squeeze();
    if (last.ends.capacity() - last.ends.size() > last.ends.size() / 8)
        last.ends.shrink_to_fit();
}

void TextList::append(QStringView text)
{
    appendUtf8(utf8Of(text));
}

// Into the last block, when the text fits it.
void TextList::appendUtf8(QByteArrayView bytes)
{
    if (bytes.size() >= LongTextBytes) {
        appendUtf8(bytes.toByteArray());
        return;
    }
    Block *block = m_blocks.empty() ? nullptr : &m_blocks.back();
    if (!block || (block->ends.size() == 1 && block->bytes.size() >= LongTextBytes)
        || qsizetype(block->ends.size()) == BlockTexts
        || block->bytes.size() + bytes.size() > BlockBytes) {
        block = &newBlock();
        block->bytes.reserve(BlockBytes);
    }
    // Within the room the block was given: no reallocation, and cheaper
    // than QByteArray::append.
    const qsizetype before = block->bytes.size();
    block->bytes.resize(before + bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(block->bytes.data() + before, bytes.data(), bytes.size());
    block->ends.push_back(static_cast<quint32>(block->bytes.size()));
    m_beyondAscii += beyondAscii(bytes);
    ++m_size;
}

void TextList::appendUtf8(QByteArray &&bytes)
{
    if (bytes.size() < LongTextBytes) {
        appendUtf8(QByteArrayView(bytes));
        return;
    }
    utf8Room(bytes.size());
    Block &block = newBlock();
    block.bytes = std::move(bytes);
    block.bytes.squeeze();
    block.ends.push_back(static_cast<quint32>(block.bytes.size()));
    m_beyondAscii += beyondAscii(block.bytes);
    ++m_size;
}

void TextList::Filler::append(QByteArrayView utf8)
{
    if (utf8.size() >= LongTextBytes) {
        close();
        m_list.appendUtf8(utf8);
        return;
    }
    if (m_block
        && (m_used + utf8.size() > BlockBytes || qsizetype(m_block->ends.size()) == BlockTexts))
        close();
    if (!m_block) {
        m_block = &m_list.newBlock();
        // Reserved first: a resize from nothing would allocate twice the room.
        m_block->bytes.reserve(BlockBytes);
        m_block->bytes.resize(BlockBytes);
        m_used = 0;
    }
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (!utf8.isEmpty())
        std::memcpy(m_block->bytes.data() + m_used, utf8.data(), utf8.size());
    m_used += utf8.size();
    m_block->ends.push_back(static_cast<quint32>(m_used));
    ++m_list.m_size;
}

void TextList::Filler::append(QByteArray &&utf8)
{
    if (utf8.size() < LongTextBytes) {
        append(QByteArrayView(utf8));
        return;
    }
    close();
    m_list.appendUtf8(std::move(utf8));
}

void TextList::Filler::close()
{
    if (!m_block)
        return;
    m_block->bytes.truncate(m_used);
    // One look at the whole block, and at its texts one by one only where
    // it holds a byte beyond ASCII.
    if (beyondAscii(m_block->bytes)) {
        for (qsizetype i = 0; i < qsizetype(m_block->ends.size()); ++i)
            m_list.m_beyondAscii += beyondAscii(m_block->textAt(i));
    }
    m_block = nullptr;
}

void TextList::replace(qsizetype row, QStringView text)
{
    const QByteArray bytes = utf8Of(text);
    const Place place = placeOf(row);
    Block &block = m_blocks[place.block];
    const qsizetype start = block.startOf(place.index);
    const qsizetype change = bytes.size() - (block.ends[place.index] - start);
    if (block.bytes.size() + change > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::length_error("text too long for a text list");
    m_beyondAscii += qsizetype(beyondAscii(bytes)) - beyondAscii(block.textAt(place.index));
    if (block.ends.size() == 1)
        block.bytes = bytes;
    else
        block.bytes.replace(start, block.ends[place.index] - start, bytes);
    for (auto end = block.ends.begin() + place.index; end != block.ends.end(); ++end)
        *end = static_cast<quint32>(*end + change);
    splitIfCrowded(place.block);
}

void TextList::removeAt(qsizetype row)
{
    const Place place = placeOf(row);
    Block &block = m_blocks[place.block];
    const qsizetype start = block.startOf(place.index);
    const qsizetype length = block.ends[place.index] - start;
    m_beyondAscii -= beyondAscii(block.textAt(place.index));
    block.ends.erase(block.ends.begin() + place.index);
    const bool blockGone = block.ends.empty();
    if (blockGone) {
        m_blocks.erase(m_blocks.begin() + place.block);
        m_firstRows.erase(m_firstRows.begin() + place.block);
    } else {
        block.bytes.remove(start, length);
        for (auto end = block.ends.begin() + place.index; end != block.ends.end(); ++end)
            *end = static_cast<quint32>(*end - length);
    }
    for (auto first = m_firstRows.begin() + place.block + (blockGone ? 0 : 1);
         first != m_firstRows.end(); ++first)
        --*first;
    --m_size;
}

// A block that a replacement made long, or that now holds a long text among
// others, is packed again as appending would have packed its texts.
void TextList::splitIfCrowded(qsizetype index)
{
    const Block &crowded = m_blocks[index];
    if (crowded.ends.size() < 2)
        return;
    bool holdsLongText = crowded.bytes.size() > BlockBytes;
    for (qsizetype i = 0; !holdsLongText && i < qsizetype(crowded.ends.size()); ++i)
        holdsLongText = crowded.textAt(i).size() >= LongTextBytes;
    if (!holdsLongText)
        return;

    TextList packed;
    for (qsizetype i = 0; i < qsizetype(crowded.ends.size()); ++i)
        packed.appendUtf8(crowded.textAt(i));
    packed.closeLastBlock();
    const qsizetype firstRow = m_firstRows[index];
    m_blocks.erase(m_blocks.begin() + index);
    m_firstRows.erase(m_firstRows.begin() + index);
    for (qsizetype &first : packed.m_firstRows)
        first += firstRow;
    m_blocks.insert(m_blocks.begin() + index, std::make_move_iterator(packed.m_blocks.begin()),
                    std::make_move_iterator(packed.m_blocks.end()));
    m_firstRows.insert(m_firstRows.begin() + index, packed.m_firstRows.begin(),
                       packed.m_firstRows.end());
}

QStringList TextList::toStringList() const
{
    QStringList texts;
    texts.reserve(m_size);
    for (const Block &block : m_blocks) {
        for (qsizetype i = 0; i < qsizetype(block.ends.size()); ++i)
            texts.append(decoded(block.textAt(i)));
    }
    return texts;
}

bool TextList::isAscii() const
{
    return m_beyondAscii == 0;
}

QByteArrayView TextList::Cursor::next()
{
    while (m_block < qsizetype(m_list.m_blocks.size())) {
        const Block &block = m_list.m_blocks[m_block];
        if (m_index < qsizetype(block.ends.size()))
            return block.textAt(m_index++);
        ++m_block;
        m_index = 0;
    }
    return {};
}
