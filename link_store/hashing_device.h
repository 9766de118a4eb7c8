#pragma once

#include <QByteArray>
#include <QIODevice>

// A hash of a file's bytes, the same however they are handed over: they are
// hashed in blocks of a fixed size, each keyed by its place in the file, and
// the blocks' shares summed.
class ContentHash
{
public:
    static constexpr qsizetype BlockBytes = 64 * 1024;

    void add(QByteArrayView bytes);
    size_t result() const;
    void reset();

private:
    // The share of the block at that place in the file: the bytes from
    // index * BlockBytes, a whole block but for the last.
    static size_t shareOf(QByteArrayView block, qint64 index);

    QByteArray m_pending;
    qint64 m_blocks = 0;
    size_t m_sum = 0;
};

// Reads from or writes to another device, hashing the bytes that pass, so
// that a file is fingerprinted in the same pass that reads or writes it.
// Going back to the start forgets what was hashed, for a reader that reads
// again from there.
class HashingDevice : public QIODevice
{
public:
    explicit HashingDevice(QIODevice &inner);

    bool isSequential() const override { return m_inner.isSequential(); }
    qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 position) override;

    size_t hash() const { return m_hash.result(); }
    qint64 bytesPassed() const { return m_passed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &m_inner;
    ContentHash m_hash;
    qint64 m_passed = 0;
};
