#pragma once

#include <QByteArrayView>

#include <cstring>

// A record as the saver writes it,
//   position,"name","url"
// and its CR LF, with no doubled quote in its texts: the one shape that the
// reader takes in a single look.
namespace PlainRecord {

enum class Scan {
    Record,     // name, url and after are set
    Incomplete, // the bytes end before the record could be told one or not
    Other,      // not a record of this shape
};

// Looks at the record that the bytes from at up to end start with.
inline Scan scan(const char *at, const char *end, QByteArrayView &name, QByteArrayView &url,
                 const char *&after)
{
    const char *c = at;
    while (c != end && *c >= '0' && *c <= '9')
        ++c;
    if (c == end)
        return Scan::Incomplete;
    if (c == at || *c != ',')
        return Scan::Other;
    if (end - c < 2)
        return Scan::Incomplete;
    if (c[1] != '"')
        return Scan::Other;
    const char *const nameStart = c + 2;
    const auto *nameEnd = static_cast<const char *>(std::memchr(nameStart, '"', end - nameStart));
    if (!nameEnd || end - nameEnd < 3)
        return Scan::Incomplete;
    if (nameEnd[1] != ',' || nameEnd[2] != '"')
        return Scan::Other;
    const char *const urlStart = nameEnd + 3;
    const auto *urlEnd = static_cast<const char *>(std::memchr(urlStart, '"', end - urlStart));
    if (!urlEnd || end - urlEnd < 3)
        return Scan::Incomplete;
    if (urlEnd[1] != '\r' || urlEnd[2] != '\n')
        return Scan::Other;
    name = QByteArrayView(nameStart, nameEnd - nameStart);
    url = QByteArrayView(urlStart, urlEnd - urlStart);
    after = urlEnd + 3;
    return Scan::Record;
}

} // namespace PlainRecord
