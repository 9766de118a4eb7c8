#include "generated_links.h"

namespace GeneratedLinks {

QString name(int number)
{
    return QStringLiteral("Example page %1").arg(number, 6, 10, QLatin1Char('0'));
}

QString url(int number)
{
    return QStringLiteral("https://www.example.com/section/page-%1.html")
        .arg(number, 6, 10, QLatin1Char('0'));
}

namespace {

QStringList numbered(int count, QString (*text)(int))
{
    QStringList result;
    result.reserve(count);
    for (int number = 1; number <= count; ++number)
        result.append(text(number));
    return result;
}

} // namespace

QStringList names(int count)
{
    return numbered(count, name);
}

QStringList urls(int count)
{
    return numbered(count, url);
}

QByteArray file(int count)
{
    QByteArray bytes = QByteArray::number(count) + "\r\n";
    for (int number = 1; number <= count; ++number) {
        bytes += QByteArray::number(number) + ",\"" + name(number).toLatin1() + "\",\""
            + url(number).toLatin1() + "\"\r\n";
    }
    return bytes;
}

} // namespace GeneratedLinks
