/*
 * Converts between UTF-16 text and the system's ANSI code page, taken from GetACP(). Both
 * directions run the Win32 conversion twice: once without a buffer to learn the length, then into
 * a buffer of that length. A conversion that fails comes back as nothing, false or an empty
 * string.
 */
#include "link_store/ansi_code_page.h"

#include <qt_windows.h>

#include <limits>

namespace AnsiCodePage {

namespace {

int wideLength(DWORD flags, QByteArrayView bytes, LPWSTR out = nullptr, int room = 0)
{
    // The Win32 call counts in int. Longer input gives 0, like a failed conversion.
    if (bytes.size() > std::numeric_limits<int>::max())
        return 0;
    return MultiByteToWideChar(
        GetACP(), flags, bytes.data(), static_cast<int>(bytes.size()), out, room);
}

} // namespace

bool isDoubleByte()
{
    CPINFO info;
    return GetCPInfo(GetACP(), &info) && info.MaxCharSize > 1;
}

std::optional<QByteArray> encodeExactly(QStringView text)
{
    // The call below returns 0 for no characters, which would be taken for a failure.
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int length = static_cast<int>(text.size());
    const UINT codePage = GetACP();
    BOOL usedDefault = FALSE;

    const int size = WideCharToMultiByte(
        codePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &usedDefault);
    // A code page that cannot tell (it refuses the flag) is treated as one
    // that loses the text.
    if (size <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(
            codePage, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size, nullptr, &usedDefault)
            != size
        || usedDefault)
        return std::nullopt;
    return bytes;
}

bool readsWhole(QByteArrayView bytes)
{
    return bytes.isEmpty() || wideLength(MB_ERR_INVALID_CHARS, bytes) > 0;
}

QString decode(QByteArrayView bytes)
{
    const int size = wideLength(0, bytes);
    if (size <= 0)
        return QString();
    QString text(size, Qt::Uninitialized);
    // A second pass that fails gives 0, so the text ends up empty rather than holding
    // uninitialized characters.
    text.truncate(qMax(wideLength(0, bytes, reinterpret_cast<LPWSTR>(text.data()), size), 0));
    return text;
}

} // namespace AnsiCodePage
