#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Links shaped like a real bookmark list: a title of a few words and a URL
// of a few dozen characters, every one different.
namespace GeneratedLinks {

QString name(int number);
QString url(int number);
QStringList names(int count);
QStringList urls(int count);

// The bytes of a link file holding links 1 to count, as the program writes it.
QByteArray file(int count);

} // namespace GeneratedLinks
