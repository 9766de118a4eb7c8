/*
 * Folds the bytes into one 64-bit value: whole 32-byte blocks run through four lanes, the lanes
 * are merged, and what is left goes in by words and then by single bytes.
 */
#include "link_store/record_checksum.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint64 Prime1 = 0x9E3779B185EBCA87ull;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 Prime3 = 0x165667B19E3779F9ull;
constexpr quint64 Prime4 = 0x85EBCA77C2B2AE63ull;

// Needs bits from 1 to 63, as a shift by 64 is undefined.
constexpr quint64 rotateLeft(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// The bytes may lie unaligned, hence the copy; a fixed byte order gives the same sum on every
// machine.
quint64 wordAt(const char *bytes)
{
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return qFromLittleEndian(word);
}

constexpr quint64 mixed(quint64 lane, quint64 word)
{
    return rotateLeft(lane + word * Prime2, 31) * Prime1;
}

} // namespace

quint64 recordChecksum(QByteArrayView bytes)
{
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    quint64 lanes[4] = {Prime1 + Prime2, Prime2, 0, 0 - Prime1};
    for (; end - at >= 32; at += 32) {
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = mixed(lanes[lane], wordAt(at + 8 * lane));
    }
    quint64 sum = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12)
        + rotateLeft(lanes[3], 18);
    for (const quint64 lane : lanes)
        sum = (sum ^ mixed(0, lane)) * Prime1 + Prime4;
    sum += quint64(bytes.size());
    // Of 45 bytes the lanes took 32, this loop takes 8 and the next one the last 5.
    for (; end - at >= 8; at += 8)
        sum = rotateLeft(sum ^ mixed(0, wordAt(at)), 27) * Prime1 + Prime4;
    for (; at < end; ++at)
        sum = rotateLeft(sum ^ (quint64(quint8(*at)) * Prime3), 11) * Prime1;
    sum ^= sum >> 33;
    sum *= Prime2;
    sum ^= sum >> 29;
    sum *= Prime3;
    sum ^= sum >> 32;
    return sum;
}
