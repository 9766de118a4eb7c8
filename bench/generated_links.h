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

// The bytes of a link file holding links 1 to count, as the program writes
// it; with longUrl, link 1's URL runs on to that many characters.
QByteArray file(int count, qsizetype longUrl = 0);

// The URL of link 1 run on to length characters.
QString longUrl(qsizetype length);

} // namespace GeneratedLinks
