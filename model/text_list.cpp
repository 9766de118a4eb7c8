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

// Offsets within a block are 32 bits.
qsizetype fitting(qsizetype bytes)
{
    if (bytes > qsizetype(std::numeric_limits<quint32>::max()))
        throw std::length_error("text too long for a text list");
    return bytes;
}

// QString::fromUtf8 drops a byte-order mark that starts the bytes; in a
// list it is the start of a text.
QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// A word at a time: a save looks at every byte of the list.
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
    QByteArray bytes(fitting(3 * text.size()), Qt::Uninitialized);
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
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
        [](qsizetype row, const Block &block) { return row < block.firstRow; });
    const qsizetype block = (after - m_blocks.begin()) - 1;
    return { block, row - m_blocks[block].firstRow };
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

// The block is made whole before the list takes it, so that a failing
// allocation leaves the list as it was.
TextList::Block &TextList::addBlock(Block &&block)
{
    block.firstRow = m_size;
    if (!m_blocks.empty())
        closeLastBlock();
    m_blocks.push_back(std::move(block));
    return m_blocks.back();
}

// A block no text will be appended to gives back its spare room, when it
// has much: a block closed because the next text did not fit is all but
// full, and copying it to shed a few bytes would cost a load its time.
void TextList::closeLastBlock()
{
    Block &last = m_blocks.back();
    last.bytes.truncate(last.used());
    if (last.bytes.capacity() - last.bytes.size() > last.bytes.size() / 8)
        last.bytes.squeeze();
    if (last.ends.capacity() - last.ends.size() > last.ends.size() / 8)
        last.ends.shrink_to_fit();
}

void TextList::append(QStringView text)
{
    appendUtf8(utf8Of(text));
}

// Past the texts of the last block lies its room for more, unless it was
// closed or holds a long text.
void TextList::appendUtf8(QByteArrayView bytes)
{
    if (bytes.size() >= LongTextBytes) {
        appendUtf8(bytes.toByteArray());
        return;
    }
    Block *last = m_blocks.empty() ? nullptr : &m_blocks.back();
    if (!last || last->used() + bytes.size() >= last->bytes.size()
        || qsizetype(last->ends.size()) == BlockTexts) {
        if (last && !(last->ends.size() == 1 && last->used() >= LongTextBytes)
            && qsizetype(last->ends.size()) < BlockTexts
            && last->used() + bytes.size() <= BlockBytes) {
            // A closed block that can take the text is given its room again.
            last->bytes.reserve(BlockBytes);
            last->bytes.resize(BlockBytes);
        } else {
            // Texts run alike: a new block has room for as many as the block
            // before held, with none to spare and no copies on the way.
            Block block;
            block.ends.reserve(last ? last->ends.size() : 16);
            // Reserved first: a resize from nothing would allocate twice the room.
            block.bytes.reserve(BlockBytes);
            block.bytes.resize(BlockBytes);
            last = &addBlock(std::move(block));
        }
    }
    const qsizetype used = last->used();
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (!bytes.isEmpty())
        std::memcpy(last->bytes.data() + used, bytes.data(), bytes.size());
    last->ends.push_back(static_cast<quint32>(used + bytes.size()));
    ++m_size;
}

void TextList::appendUtf8(QByteArray &&bytes)
{
    if (bytes.size() < LongTextBytes) {
        appendUtf8(QByteArrayView(bytes));
        return;
    }
    fitting(bytes.size());
    Block block;
    block.bytes = std::move(bytes);
    block.bytes.squeeze();
    block.ends.push_back(static_cast<quint32>(block.bytes.size()));
    addBlock(std::move(block));
    ++m_size;
}

// Made on a copy of the text's block, packed again as appending would pack
// its texts where it grew long or now holds a long text among others; the
// list is given room for the blocks that adds, so that taking them in
// allocates nothing.
TextList::Replacement TextList::replacement(qsizetype row, QStringView text)
{
    const QByteArray bytes = utf8Of(text);
    const Place place = placeOf(row);
    Block changed = m_blocks[place.block];
    const QByteArrayView was(changed.bytes.constData(), changed.used());
    const qsizetype start = changed.startOf(place.index);
    const qsizetype end = changed.ends[place.index];
    const qsizetype change = bytes.size() - (end - start);
    if (changed.ends.size() == 1) {
        changed.bytes = bytes;
    } else {
        QByteArray joined;
        joined.reserve(fitting(was.size() + change));
        joined.append(was.first(start)).append(bytes).append(was.sliced(end));
        changed.bytes = std::move(joined);
    }
    for (auto later = changed.ends.begin() + place.index; later != changed.ends.end(); ++later)
        *later = static_cast<quint32>(*later + change);
    std::vector<Block> blocks;
    if (changed.ends.size() > 1 && (changed.used() > BlockBytes || bytes.size() >= LongTextBytes)) {
        TextList packed;
        for (qsizetype i = 0; i < qsizetype(changed.ends.size()); ++i)
            packed.appendUtf8(changed.textAt(i));
        packed.closeLastBlock();
        for (Block &block : packed.m_blocks)
            block.firstRow += changed.firstRow;
        m_blocks.reserve(m_blocks.size() + packed.m_blocks.size() - 1);
        blocks = std::move(packed.m_blocks);
    } else {
        blocks.push_back(std::move(changed));
    }
    return { place.block, std::move(blocks) };
}

void TextList::take(Replacement &&made) noexcept
{
    const auto at = m_blocks.begin() + made.block;
    *at = std::move(made.blocks.front());
    m_blocks.insert(at + 1, std::make_move_iterator(made.blocks.begin() + 1),
        std::make_move_iterator(made.blocks.end()));
}

void TextList::removeAt(qsizetype row)
{
    const Place place = placeOf(row);
    Block &block = m_blocks[place.block];
    const QByteArrayView text = block.textAt(place.index);
    qsizetype after = place.block + 1;
    if (block.ends.size() == 1) {
        m_blocks.erase(m_blocks.begin() + place.block);
        after = place.block;
    } else {
        const qsizetype length = text.size();
        block.bytes.remove(block.startOf(place.index), length);
        block.ends.erase(block.ends.begin() + place.index);
        for (auto end = block.ends.begin() + place.index; end != block.ends.end(); ++end)
            *end = static_cast<quint32>(*end - length);
    }
    for (auto later = m_blocks.begin() + after; later != m_blocks.end(); ++later)
        --later->firstRow;
    --m_size;
}

QStringList TextList::toStringList() const
{
    QStringList texts;
    texts.reserve(m_size);
    for (qsizetype row = 0; row < m_size; ++row)
        texts.append(at(row));
    return texts;
}

bool TextList::isAscii() const
{
    return std::none_of(m_blocks.begin(), m_blocks.end(), [](const Block &block) {
        return beyondAscii(QByteArrayView(block.bytes.constData(), block.used()));
    });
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
