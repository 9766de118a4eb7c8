/*
 * Makes numbered links and the link file that holds them; the same number gives the same text on
 * every call, so a benchmark can work out what a list should contain.
 */
#include "generated_links.h"

namespace GeneratedLinks {

QString name(int number)
{
    // Pads to at least six digits: 7 gives "Example page 000007", while 1000000 keeps its seven.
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

QString longUrl(qsizetype length)
{
    QString text = url(1) + u'?';
    // The URL and its question mark take 49 characters, so a length of 100 adds 51 x's and a
    // length under 49 still gives 49.
    text += QString(qMax<qsizetype>(0, length - text.size()), u'x');
    return text;
}

QByteArray file(int count, qsizetype longUrl)
{
    QByteArray bytes = QByteArray::number(count) + "\r\n";
    for (int number = 1; number <= count; ++number) {
        // The parameter hides the function of the same name, hence the qualified call.
        const QString address = number == 1 && longUrl > 0 ? GeneratedLinks::longUrl(longUrl)
                                                            : url(number);
        bytes += QByteArray::number(number) + ",\"" + name(number).toLatin1() + "\",\""
            + address.toLatin1() + "\"\r\n";
    }
    return bytes;
}

} // namespace GeneratedLinks
