#pragma once

#include "plugins/url_launcher.h"

#include <QList>
#include <QUrl>

namespace testsupport {

// A link opener that takes every link and remembers it; with `opens` false, no program opens it (no browser).
class RecordingLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode) override {
        opened.append(url);
        co_return opens;
    }
    QList<QUrl> opened;
    bool opens = true;
};

} // namespace testsupport
