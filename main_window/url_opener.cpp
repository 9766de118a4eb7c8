#include "main_window/url_opener.h"

#include <QRegularExpression>
#include <QStringList>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QDesktopServices>
#endif

namespace {

// Letters, digits and inner hyphens, in labels of at most 63 and 253 in all,
// as the host's ASCII form; an IP address passes too.
bool isHostName(const QString &host)
{
    if (host.contains(u':'))
        return true; // an IPv6 address, which QUrl has checked
    static const QRegularExpression label(
        QStringLiteral("^[a-z0-9_](?:[a-z0-9_-]{0,61}[a-z0-9_])?$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList labels = host.split(u'.');
    if (labels.size() > 1 && labels.back().isEmpty())
        labels.removeLast(); // the root's dot
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

bool isWebOrMailAddress(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("mailto"))
        return url.path().contains(u'@');
    static const QStringList webSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp")};
    if (!webSchemes.contains(url.scheme()))
        return false;
    const int port = url.port();
    return (port == -1 || port >= 1) && isHostName(url.host(QUrl::FullyEncoded));
}

} // namespace

QUrl DesktopUrlOpener::addressFor(const QString &text)
{
    // A text with a scheme is read once, as it is. "host:port" looks like
    // one, but a scheme is never followed by a digit.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    const QString typed = scheme.match(text).hasMatch() ? text : QStringLiteral("http://") + text;
    const QUrl url(typed, QUrl::TolerantMode);
    return isWebOrMailAddress(url) ? url : QUrl();
}

bool DesktopUrlOpener::open(const QString &text)
{
    const QUrl url = addressFor(text);
    if (url.isEmpty())
        return false;
#ifdef Q_OS_WIN
    // The encoded form is plain ASCII, which the shell cannot take for a
    // file name or a command.
    const QString address = url.toString(QUrl::FullyEncoded);
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(address.utf16()), nullptr, nullptr,
                  SW_SHOWNORMAL);
#else
    QDesktopServices::openUrl(url);
#endif
    return true;
}
