#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// A list of texts kept compactly: their UTF-8 bytes side by side in blocks
// of a few tens of kilobytes, each block with the offsets where its texts
// end. A million short texts are a few hundred allocations, not a million.
// Appending, replacing or removing a text moves only the bytes of its own
// block and the row numbers of the blocks after it; a long text has a block
// of its own, so that changing its neighbours does not move it. A change
// that fails for want of memory leaves the list as it was.
class TextList {
public:
    TextList() = default;
    explicit TextList(const QStringList &texts);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    QString at(qsizetype row) const;
    // The text as UTF-8, valid until the list next changes.
    QByteArrayView utf8At(qsizetype row) const;
    // At most the first maxLength UTF-16 units of the text, decoding no more
    // of it than that needs.
    QString prefixAt(qsizetype row, qsizetype maxLength) const;

    void append(QStringView text);
    // Valid UTF-8, as a reader hands it over; a long text becomes a block of
    // its own without being copied.
    void appendUtf8(QByteArrayView utf8);
    void appendUtf8(QByteArray &&utf8);
    // Made ready, then taken in before the list changes otherwise; taking
    // in cannot fail, so that two lists change together or not at all.
    struct Replacement;
    Replacement replacement(qsizetype row, QStringView text);
    void take(Replacement &&replacement) noexcept;
    // Allocates nothing, so that a removal cannot fail part-way.
    void removeAt(qsizetype row);

    // The bytes a text is kept as.
    static QByteArray utf8Of(QStringView text);

    QStringList toStringList() const;
    // Looked for in every block's bytes at once: a save asks it once, where
    // a count kept beside the texts would be looked after at every change.
    bool isAscii() const;

    // Reads the texts in order, from the first, without looking each up.
    class Cursor {
    public:
        explicit Cursor(const TextList &list)
            : m_list(list)
        {
        }
        // The next text as UTF-8, or an empty view past the last.
        QByteArrayView next();

    private:
        const TextList &m_list;
        qsizetype m_block = 0;
        qsizetype m_index = 0;
    };

private:
    struct Block {
        // The last block's bytes run on past its texts, into its room for more.
        QByteArray bytes;
        // Where each text ends within bytes; a text starts where the one
        // before it ends.
        std::vector<quint32> ends;
        qsizetype firstRow = 0;

        qsizetype startOf(qsizetype index) const { return index == 0 ? 0 : ends[index - 1]; }
        qsizetype used() const { return ends.empty() ? 0 : ends.back(); }
        QByteArrayView textAt(qsizetype index) const
        {
            const qsizetype start = startOf(index);
            return QByteArrayView(bytes.constData() + start, ends[index] - start);
        }
    };
    struct Place {
        qsizetype block;
        qsizetype index;
    };

    Place placeOf(qsizetype row) const;
    Block &addBlock(Block &&block);
    void closeLastBlock();

    std::vector<Block> m_blocks;
    qsizetype m_size = 0;
};

struct TextList::Replacement {
    qsizetype block;
    // What takes the block's place: more than one where it was packed again.
    std::vector<Block> blocks;
};
