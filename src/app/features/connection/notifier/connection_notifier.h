#pragma once

#include "core/logger/logger.h"
#include "features/connection/model/connection_status.h"
#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <optional>

// The connection's state and the user's two ways of changing it. Until the connection is wired to the core
// service it stays disconnected and its operations are not available.
class ConnectionNotifier : public platform::AsyncNotifier<ConnectionStatus>, public AppLogger {
public:
    ConnectionNotifier() : AppLogger(QStringLiteral("ConnectionNotifier")) {}

    QCoro::Task<ConnectionStatus> build(platform::Ref ref) override;

    // Connects when off or failed, disconnects when on; ignored while disconnecting.
    virtual QCoro::Task<void> toggleConnection();
    // Applies the current options and the profile's configuration to a running connection; none disconnects.
    virtual QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile);
};

inline const platform::AsyncNotifierProvider<ConnectionNotifier> connectionNotifierProvider{
    "connectionNotifierProvider", platform::Lifetime::keepAlive()};

// True while the connection is Connected, NoAvailableProxies, Waiting or HotReloading; false otherwise, loading
// and errors included.
inline const platform::Provider<bool> serviceRunningProvider{
    "serviceRunningProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        const auto& state = ref.watch(connectionNotifierProvider);
        const ConnectionStatus* status = state.hasError() ? nullptr : state.valueOrNull();
        return status && status->isRunning();
    }};
