#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>

namespace platform {

// Where a launched link may open: any external application (the system's default handler), or only one that is
// not a web browser.
enum class LaunchMode { externalApplication, externalNonBrowserApplication };

// The system's link opener. Implementations may throw; callers catch.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether some application could take the link.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Whether an application opened it.
    virtual QCoro::Task<bool> launch(QUrl url, LaunchMode mode) = 0;
};

// Used until the application registers the desktop's opener: nothing can be opened.
class UnavailableUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl, LaunchMode) override { co_return false; }
};

// The opener of the run; the application overrides it with the desktop's, tests with a fake.
inline const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider{
    "urlLauncherProvider", Lifetime::keepAlive(),
    [](Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<UnavailableUrlLauncher>(); }};

} // namespace platform
