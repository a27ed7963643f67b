#pragma once

#include "async/subscription.h"
#include "core/logger/logger.h"
#include "core/utils/single_call.h"
#include "features/connection/model/connection_failure.h"
#include "features/connection/model/connection_status.h"
#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConnectionRepository;
class ProfileRepository;
class ProfilePathResolver;
class Translations;

// The one state holder of the connection and the only place where connects and disconnects start. It follows the
// core's status through the connection repository, keeps one connect in flight at a time (SingleCall) and lets a
// disconnect or a newer connect supersede an older one (connectEpoch), reports failures once, reconnects when the
// active profile changes while the service runs, and restores the user's connection at start-up.
class ConnectionNotifier : public platform::AsyncNotifier<ConnectionStatus>, public AppLogger {
public:
    // The start-up restore's attempts; before attempt n + 1 it waits n times restoreStep.
    static constexpr int restoreAttempts = 3;
    static constexpr std::chrono::seconds restoreStep{3};

    ConnectionNotifier();

    QCoro::Task<ConnectionStatus> build(platform::Ref ref) override;

    // The user's on and off: connects when disconnected or failed, disconnects while connecting or running, only
    // logs while disconnecting, does nothing while loading.
    virtual QCoro::Task<void> toggleConnection();
    // Off when something is connected or connecting; nothing otherwise.
    virtual QCoro::Task<void> abortConnection();
    // Applies the options and the profile's configuration to a running connection; no profile disconnects. Does
    // nothing unless the service runs.
    virtual QCoro::Task<void> reconnect(std::optional<ProfileEntity> profile);
    // Starts the restore of the user's connection when it was on and the core is not up; the attempts run on
    // after this returns.
    QCoro::Task<void> restoreConnectionOnStartup();

    // Raised by every disconnect and by the cancelling of a stuck connect.
    int connectEpoch() const { return connectEpoch_; }
    // True while the start-up restore runs.
    bool restoring() const { return restoring_; }

protected:
    struct ConnectOptions {
        bool reportFailure = true;
        bool showWindowOnFailure = false;
    };

    // The failure of this attempt; none on success, when skipped, superseded, or without an active profile.
    QCoro::Task<std::optional<ConnectionFailure>> _connect(ConnectOptions options);

private:
    // Reads the profile repository only when it is needed (a remote profile's configuration is missing).
    using PendingProfileRepository = std::function<QCoro::Task<std::shared_ptr<ProfileRepository>>()>;

    void onStatus(const ConnectionStatus& status);
    QCoro::Task<std::optional<ConnectionFailure>> _connectThrottled(int epoch, ConnectOptions options);
    QCoro::Task<std::optional<ConnectionFailure>> _ensureConfig(ProfileEntity profile, ProfilePathResolver resolver,
                                                                PendingProfileRepository profileRepository,
                                                                std::shared_ptr<const Translations> translations);
    // The steps of a failed connect that is reported.
    QCoro::Task<void> reportConnectFailure(ConnectionFailure failure, bool showWindow,
                                           std::shared_ptr<const Translations> translations);
    QCoro::Task<void> _disconnect();
    QCoro::Task<void> _restoreWithRetries();
    QCoro::Task<void> _tryRestore();
    // The error dialog with the failure's presentation; returns when it is closed.
    QCoro::Task<void> showFailure(ConnectionFailure failure);
    QCoro::Task<void> setStartedByUser(bool value);
    void reportPanic(const ConnectionFailure& failure);
    std::shared_ptr<ConnectionRepository> repository() const;
    std::chrono::microseconds now() const;

    SingleCall singleCall_;
    int connectEpoch_ = 0;
    bool restoring_ = false;
    platform::Clock* clock_ = nullptr;
    platform::Subscription statuses_;
    // The last status line logged: the stream repeats a status (each core message, each rebuild), the log does not.
    QString loggedStatus_;
};

extern const platform::AsyncNotifierProvider<ConnectionNotifier> connectionNotifierProvider;

// True while the connection is Connected, NoAvailableProxies, Waiting or HotReloading; false otherwise, loading
// and errors included.
extern const platform::Provider<bool> serviceRunningProvider;
