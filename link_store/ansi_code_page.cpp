#include "link_store/ansi_code_page.h"

#include <qt_windows.h>

#include <limits>
#include <utility>

namespace AnsiCodePage {

namespace {

// Where the bytes end in the lead byte of a character they cut short, its
// place; their size otherwise. A trail byte may look like a lead byte, so
// characters are counted from the start.
qsizetype cutCharacterStart(UINT codePage, QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (!IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes.at(at))))
            ++at;
        else if (at + 1 < bytes.size())
            at += 2;
        else
            return at;
    }
    return bytes.size();
}

QString toText(UINT codePage, DWORD flags, QByteArrayView bytes)
{
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return QString();
    QString text(size, Qt::Uninitialized);
    const int made = MultiByteToWideChar(codePage, flags, bytes.data(), length,
                                         reinterpret_cast<LPWSTR>(text.data()), size);
    text.truncate(qMax(made, 0));
    return text;
}

} // namespace

std::optional<QByteArray> encodeExactly(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int length = static_cast<int>(text.size());
    const UINT codePage = GetACP();
    BOOL usedDefault = FALSE;

    const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0,
                                         nullptr, &usedDefault);
    // A code page that cannot tell (it refuses the flag) is treated as one
    // that loses the text.
    if (size <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size,
                            nullptr, &usedDefault)
            != size
        || usedDefault)
        return std::nullopt;
    return bytes;
}

Decoder::Decoder() : m_codePage(GetACP()) {}

QString Decoder::decode(QByteArrayView bytes, bool atEnd)
{
    QByteArray joined;
    if (!m_carried.isEmpty()) {
        joined = std::exchange(m_carried, QByteArray());
        joined.append(bytes);
        bytes = joined;
    }
    const qsizetype whole = atEnd ? bytes.size() : cutCharacterStart(m_codePage, bytes);
    m_carried = bytes.sliced(whole).toByteArray();
    bytes.truncate(whole);
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() > std::numeric_limits<int>::max()) {
        m_error = true;
        return QString();
    }
    QString text = toText(m_codePage, MB_ERR_INVALID_CHARS, bytes);
    if (text.isEmpty()) {
        m_error = true;
        text = toText(m_codePage, 0, bytes);
    }
    return text;
}

} // namespace AnsiCodePage
