#include "link_store/hashing_device.h"

#include <xxhash.h>

#include <new>

struct ContentHash::State {
    State()
        : hash(XXH3_createState())
    {
        if (!hash)
            throw std::bad_alloc();
    }
    ~State() { XXH3_freeState(hash); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    XXH3_state_t *const hash;
};

ContentHash::ContentHash()
    : m_state(std::make_unique<State>())
{
    reset();
}

ContentHash::~ContentHash() = default;

quint64 ContentHash::of(QByteArrayView bytes)
{
    return XXH3_64bits(bytes.data(), size_t(bytes.size()));
}

void ContentHash::add(QByteArrayView bytes)
{
    XXH3_64bits_update(m_state->hash, bytes.data(), size_t(bytes.size()));
}

quint64 ContentHash::result() const
{
    return XXH3_64bits_digest(m_state->hash);
}

void ContentHash::reset()
{
    XXH3_64bits_reset(m_state->hash);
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
