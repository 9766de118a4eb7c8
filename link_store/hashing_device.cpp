#include "link_store/hashing_device.h"

#include <QHash>

size_t ContentHash::shareOf(QByteArrayView block, qint64 index)
{
    // Keyed by place, a block moved elsewhere in the file changes the sum.
    const size_t key = (static_cast<size_t>(index) + 1) * size_t(0x9E3779B97F4A7C15ull);
    return qHash(block, key);
}

void ContentHash::add(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        if (m_pending.isEmpty() && bytes.size() >= BlockBytes) {
            m_sum += shareOf(bytes.first(BlockBytes), m_blocks++);
            bytes = bytes.sliced(BlockBytes);
            continue;
        }
        const qsizetype taken = qMin(bytes.size(), BlockBytes - m_pending.size());
        m_pending.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_pending.size() == BlockBytes) {
            m_sum += shareOf(m_pending, m_blocks++);
            m_pending.clear();
        }
    }
}

size_t ContentHash::result() const
{
    return m_pending.isEmpty() ? m_sum : m_sum + shareOf(m_pending, m_blocks);
}

void ContentHash::reset()
{
    m_pending.clear();
    m_blocks = 0;
    m_sum = 0;
}

HashingDevice::HashingDevice(QIODevice &inner)
    : m_inner(inner)
{
}

bool HashingDevice::seek(qint64 position)
{
    if (!QIODevice::seek(position) || !m_inner.seek(position))
        return false;
    if (position == 0) {
        m_hash.reset();
        m_passed = 0;
    }
    return true;
}

qint64 HashingDevice::readData(char *data, qint64 maxSize)
{
    const qint64 got = m_inner.read(data, maxSize);
    if (got > 0) {
        m_hash.add(QByteArrayView(data, got));
        m_passed += got;
    }
    return got;
}

qint64 HashingDevice::writeData(const char *data, qint64 size)
{
    const qint64 written = m_inner.write(data, size);
    if (written > 0) {
        m_hash.add(QByteArrayView(data, written));
        m_passed += written;
    }
    return written;
}
