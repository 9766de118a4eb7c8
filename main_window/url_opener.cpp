#include "main_window/url_opener.h"

#include "link_store/file_system.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QDesktopServices>
#endif

namespace {

#ifdef Q_OS_WIN
// Wine's shell builds the command that starts the handler in a buffer of
// about a thousand characters and writes past it for a longer address, which
// ends the program; it took 985 and failed at 990.
constexpr qsizetype WineAddressLimit = 900;

bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif

bool isWebOrMailAddress(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("mailto"))
        return url.path().contains(u'@');
    static const QStringList webSchemes { QStringLiteral("http"), QStringLiteral("https"),
        QStringLiteral("ftp") };
    if (!webSchemes.contains(url.scheme()))
        return false;
    // QUrl refuses a label that no name server could know, but not a name
    // longer than one can, nor port 0.
    const qsizetype hostSize = url.host(QUrl::FullyEncoded).size();
    return url.port() != 0 && hostSize > 0 && hostSize <= 253;
}

} // namespace

QUrl UrlOpener::addressFor(const QString &typed)
{
    // A pasted address often brings its line end along; one inside is two
    // texts, or none.
    const QString text = typed.trimmed();
    if (std::any_of(
            text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QUrl();
    // A text with a scheme is read once, as it is. "host:port" looks like
    // one of another scheme, but then a digit follows the colon.
    static const QRegularExpression scheme(
        QStringLiteral("^(?:(?:https?|ftp|mailto):|[a-z][a-z0-9+.-]*:(?![0-9]))"),
        QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(text).hasMatch()) {
        const QUrl url(text, QUrl::TolerantMode);
        return isWebOrMailAddress(url) ? url : QUrl();
    }
    // "https//example.com" lacks the colon; it is no host named "https".
    static const QRegularExpression colonForgotten(
        QStringLiteral("^(?:https?|ftp)\\W?//"), QRegularExpression::CaseInsensitiveOption);
    if (colonForgotten.match(text).hasMatch())
        return QUrl();
    // Without a scheme only a host, with a port and path if need be.
    const QUrl url(QStringLiteral("http://") + text, QUrl::TolerantMode);
    return isWebOrMailAddress(url) && url.userInfo().isEmpty() ? url : QUrl();
}

UrlOpener::Outcome UrlOpener::open(const QString &text)
{
    const QUrl url = addressFor(text);
    if (url.isEmpty())
        return { Outcome::NotAnAddress };
#ifdef Q_OS_WIN
    // The encoded form is plain ASCII, which the shell cannot take for a
    // file name or a command.
    const QString address = url.toString(QUrl::FullyEncoded);
    if (address.size() > WineAddressLimit && runsUnderWine()) {
        return { Outcome::NotOpened,
            QStringLiteral("Under Wine the shell takes an address of at most %L1 characters, "
                           "and this one has %L2.")
                .arg(WineAddressLimit)
                .arg(address.size()) };
    }
    SHELLEXECUTEINFOW execution = {};
    execution.cbSize = sizeof execution;
    // The program's own message says what went wrong, not the shell's.
    execution.fMask = SEE_MASK_FLAG_NO_UI;
    execution.lpFile = reinterpret_cast<LPCWSTR>(address.utf16());
    execution.nShow = SW_SHOWNORMAL;
    SystemError::clear();
    if (ShellExecuteExW(&execution))
        return { Outcome::Opened };
    int reason = SystemError::last();
    // Wine gives a scheme without a program as a missing file.
    const auto code = reinterpret_cast<INT_PTR>(execution.hInstApp);
    if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE)
        reason = ERROR_NO_ASSOCIATION;
    return { Outcome::NotOpened, qt_error_string(reason) };
#else
    // Qt does not say why; it fails when it finds no program to start, or
    // the system will not start it, such as for an argument over 128 KiB.
    if (!QDesktopServices::openUrl(url))
        return { Outcome::NotOpened, QStringLiteral("No program could be started to open it.") };
    return { Outcome::Opened };
#endif
}
