#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Windows' 8-bit (ANSI) code page. Qt's encoder for it substitutes what the
// code page lacks without reporting it, "best fit" (Ω becomes O) or '?'.
namespace AnsiCodePage {

// The text in the ANSI code page, or nothing when a character has no exact
// form there.
std::optional<QByteArray> encodeExactly(QStringView text);

} // namespace AnsiCodePage
