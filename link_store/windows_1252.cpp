/*
 * Turns each byte into one UTF-16 unit, by table from 0x80 to 0x9F and by its own value elsewhere.
 */
#include "link_store/windows_1252.h"

namespace Windows1252 {

namespace {

constexpr char16_t From0x80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

} // namespace

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        // A plain char may be signed, and 0x80 would then be -128 and miss the table instead of
        // giving 0x20AC.
        const auto value = static_cast<unsigned char>(byte);
        *out++ = value >= 0x80 && value <= 0x9F ? From0x80[value - 0x80] : char16_t(value);
    }
    return text;
}

} // namespace Windows1252
