#pragma once

#include <QByteArrayView>
#include <QString>

// The Western European code page of Windows: Latin-1 but for the bytes 0x80
// to 0x9F, which hold typographic characters. Qt decodes it only where it
// was built with ICU.
namespace Windows1252 {

// The five bytes the code page leaves undefined become the control
// characters of the same value, as Windows itself reads them, so that no
// byte is lost.
QString decode(QByteArrayView bytes);

} // namespace Windows1252
