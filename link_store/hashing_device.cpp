#include "link_store/hashing_device.h"

#include <QHash>

namespace {

constexpr qsizetype BlockBytes = 64 * 1024;

} // namespace

void ContentHash::add(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        if (m_pending.isEmpty() && bytes.size() >= BlockBytes) {
            m_hash = qHash(bytes.first(BlockBytes), m_hash);
            bytes = bytes.sliced(BlockBytes);
            continue;
        }
        const qsizetype taken = qMin(bytes.size(), BlockBytes - m_pending.size());
        m_pending.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_pending.size() == BlockBytes) {
            m_hash = qHash(QByteArrayView(m_pending), m_hash);
            m_pending.clear();
        }
    }
}

size_t ContentHash::result() const
{
    return qHash(QByteArrayView(m_pending), m_hash);
}

void ContentHash::reset()
{
    m_pending.clear();
    m_hash = 0;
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
