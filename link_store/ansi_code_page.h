#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Windows' 8-bit (ANSI) code page, where it is not UTF-8. Qt's converters
// for it substitute what the code page lacks without reporting it: on
// writing "best fit" (Ω becomes O) or '?', and on reading they drop bytes
// the code page has no character for.
namespace AnsiCodePage {

// The text in the ANSI code page, or nothing when a character has no exact
// form there.
std::optional<QByteArray> encodeExactly(QStringView text);

// Decodes the code page piece by piece: the lead byte of a two-byte
// character that the end of one piece cuts short is carried over to the
// next.
class Decoder
{
public:
    Decoder();

    // Bytes the code page has no character for read as Windows reads them
    // when not asked to report them, and are remembered in hasError().
    QString decode(QByteArrayView bytes, bool atEnd);
    bool hasError() const { return m_error; }

private:
    unsigned int m_codePage;
    QByteArray m_carried;
    bool m_error = false;
};

} // namespace AnsiCodePage
