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

// Whether a character may take two bytes, as in the code pages of East Asia.
bool isDoubleByte();

// The text in the code page, or nothing when a character has no exact form
// there.
std::optional<QByteArray> encodeExactly(QStringView text);

// Whether every byte is part of a character of the code page.
bool readsWhole(QByteArrayView bytes);

// Bytes the code page has no character for read as Windows reads them when
// not asked to report them.
QString decode(QByteArrayView bytes);

} // namespace AnsiCodePage
