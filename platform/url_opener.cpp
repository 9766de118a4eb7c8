#include "platform/url_opener.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

void DesktopUrlOpener::open(const QString &text)
{
#ifdef Q_OS_WIN
    // The wide call, so that characters outside the ANSI code page survive.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(text.utf16()), nullptr, nullptr,
                  SW_SHOWNORMAL);
#else
    // fromUserInput turns "www.example.com" and local paths into what a user
    // means by them; a full address stays the same address.
    QDesktopServices::openUrl(QUrl::fromUserInput(text));
#endif
}
