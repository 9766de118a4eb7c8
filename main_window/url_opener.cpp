#include "main_window/url_opener.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QDesktopServices>
#endif

QUrl DesktopUrlOpener::addressFor(const QString &text)
{
    static const QStringList webSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("mailto")};
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid() || !webSchemes.contains(url.scheme()))
        return QUrl();
    return url;
}

void DesktopUrlOpener::open(const QString &text)
{
    const QUrl url = addressFor(text);
    if (url.isEmpty())
        return;
#ifdef Q_OS_WIN
    // The encoded form is plain ASCII, which the shell cannot take for a
    // file name or a command.
    const QString address = url.toString(QUrl::FullyEncoded);
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(address.utf16()), nullptr, nullptr,
                  SW_SHOWNORMAL);
#else
    QDesktopServices::openUrl(url);
#endif
}
