#include "link_store/hashing_device.h"

#include <xxhash.h>
#if !defined(XXH_INLINE_ALL) && defined(__x86_64__)
// The system's library hashes with the widest vector unit the processor has
// only under these names; its plain ones use SSE2, four times slower on AVX-512.
#include <xxh_x86dispatch.h>
#endif

#include <new>

quint64 ContentHash::of(QByteArrayView bytes)
{
    return XXH3_64bits(bytes.data(), size_t(bytes.size()));
}

struct HashingDevice::State {
    XXH3_state_t *const hash = XXH3_createState();
    ~State() { XXH3_freeState(hash); }
};

HashingDevice::HashingDevice(QIODevice &inner)
    : m_inner(inner)
    , m_state(std::make_unique<State>())
{
    if (!m_state->hash)
        throw std::bad_alloc();
    XXH3_64bits_reset(m_state->hash);
}

HashingDevice::~HashingDevice() = default;

quint64 HashingDevice::hash() const
{
    return XXH3_64bits_digest(m_state->hash);
}

qint64 HashingDevice::readData(char *data, qint64 maxSize)
{
    return passed(data, m_inner.read(data, maxSize));
}

qint64 HashingDevice::writeData(const char *data, qint64 size)
{
    return passed(data, m_inner.write(data, size));
}

qint64 HashingDevice::passed(const char *data, qint64 size)
{
    if (size > 0) {
        XXH3_64bits_update(m_state->hash, data, size_t(size));
        m_passed += size;
    }
    return size;
}
