#include "link_store/ansi_code_page.h"

#include <qt_windows.h>

#include <limits>

namespace AnsiCodePage {

std::optional<QByteArray> encodeExactly(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int length = static_cast<int>(text.size());
    const UINT codePage = GetACP();
    // UTF-8 takes no best-fit flag nor a default character: only a lone
    // surrogate has no form in it.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *const usedDefaultAnswer = utf8 ? nullptr : &usedDefault;

    const int size = WideCharToMultiByte(
        codePage, flags, wide, length, nullptr, 0, nullptr, usedDefaultAnswer);
    // A code page that cannot tell (it refuses the flags) is treated as one
    // that loses the text.
    if (size <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(
            codePage, flags, wide, length, bytes.data(), size, nullptr, usedDefaultAnswer)
            != size
        || usedDefault)
        return std::nullopt;
    return bytes;
}

} // namespace AnsiCodePage
