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

// Labels of letters, digits, underscores and inner hyphens, at most 63 long
// and 253 in all, in the host's ASCII form; an IP address passes too.
bool isHostName(const QString &host)
{
    if (host.contains(u':'))
        return true; // an IPv6 address, which QUrl has checked
    if (host.isEmpty() || host.size() > 253)
        return false;
    static const QRegularExpression label(
        QStringLiteral("^[a-z0-9_](?:[a-z0-9_-]{0,61}[a-z0-9_])?$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList labels = host.split(u'.');
    if (labels.size() > 1 && labels.back().isEmpty())
        labels.removeLast(); // the root's dot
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
    // one of another scheme, but then a digit follows the colon.
    static const QRegularExpression scheme(
        QStringLiteral("^(?:(?:https?|ftp|mailto):|[a-z][a-z0-9+.-]*:(?![0-9]))"),
        QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(text).hasMatch()) {
        const QUrl url(text, QUrl::TolerantMode);
        return isWebOrMailAddress(url) ? url : QUrl();
    }
    // Without a scheme only a host, with a port and path if need be.
    const QUrl url(QStringLiteral("http://") + text, QUrl::TolerantMode);
    return isWebOrMailAddress(url) && url.userInfo().isEmpty() ? url : QUrl();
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
