#pragma once

#include "channel/binary_messenger.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// Whether the application starts when the user logs in. Failures throw.
class LaunchAtStartup {
public:
    virtual ~LaunchAtStartup() = default;
    virtual QCoro::Task<bool> isEnabled() = 0;
    // Both ask first and change nothing when the state is already the wanted one.
    virtual QCoro::Task<void> enable() = 0;
    virtual QCoro::Task<void> disable() = 0;
};

// Through the host's method channel "launch_at_startup": "launchAtStartupIsEnabled" (a bool reply; anything else
// is an error) and "launchAtStartupSetEnabled" with {"setEnabledValue": bool}. Without a messenger every call
// fails.
class ChannelLaunchAtStartup final : public LaunchAtStartup {
public:
    static inline const QString channelName = QStringLiteral("launch_at_startup");

    explicit ChannelLaunchAtStartup(platform::BinaryMessenger* messenger) : messenger_(messenger) {}

    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<void> enable() override;
    QCoro::Task<void> disable() override;

private:
    QCoro::Task<void> setEnabled(bool enabled);

    platform::BinaryMessenger* messenger_;
};

// Over the host's window channels of the run.
std::shared_ptr<LaunchAtStartup> buildLaunchAtStartup(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<LaunchAtStartup>> launchAtStartupProvider;
