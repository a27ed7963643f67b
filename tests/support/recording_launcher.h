#pragma once

#include "plugins/url_launcher.h"

#include <QList>
#include <QUrl>

namespace testsupport {

// A link opener that takes every link and remembers it.
class RecordingLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode) override {
        opened.append(url);
        co_return true;
    }
    QList<QUrl> opened;
};

} // namespace testsupport
