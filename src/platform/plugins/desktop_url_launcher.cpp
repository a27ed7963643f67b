/*
 * Hands links to the desktop's default handler; canLaunch only looks for a valid link with a
 * scheme, without asking the desktop.
 */
#include "plugins/desktop_url_launcher.h"

#include <QDesktopServices>

namespace platform {

namespace {

bool isWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url) {
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url, LaunchMode mode) {
    // Refused before anything opens; mailto and other schemes go on to their handler.
    if (mode == LaunchMode::externalNonBrowserApplication && isWebLink(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace platform
