#pragma once

#include "plugins/url_launcher.h"

namespace platform {

// Opens links with the desktop's default handlers (xdg-open or the desktop portal, through QDesktopServices).
// There is no way to ask which application takes a web link, so a web link never counts as opened in a
// non-browser application.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override;
};

} // namespace platform
