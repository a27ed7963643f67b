#pragma once

#include "async/lazy_task.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/app_info/release.h"
#include "core/logger/logger.h"
#include "features/chain/model/chain_mode.h"
#include "features/connection/data/connection_core.h"
#include "features/connection/model/connection_failure.h"
#include "features/connection/model/connection_status.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/model/profile_entity.h"
#include "features/settings/model/config_option_failure.h"
#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <functional>
#include <memory>
#include <optional>

// The connection's way to the core: sets the core up, turns a profile into the core's options (asking for the
// outside services' consent where needed), makes sure the privileged tunnel service is there before a VPN start
// that needs it, starts, reloads and stops the core and follows its status. Every operation but the status stream
// is a lazily run task yielding a ConnectionFailure or nothing; none throws.
class ConnectionRepository {
public:
    template <typename T> using Task = platform::LazyTask<T, ConnectionFailure>;
    using Unit = platform::Unit;

    virtual ~ConnectionRepository() = default;

    // Sets the core service up, once per repository.
    virtual Task<Unit> setup() = 0;
    // Sets up, applies the profile's options, prepares the privileged service, starts the core with the profile.
    virtual Task<Unit> connect(ProfileEntity profile, bool disableMemoryLimit) = 0;
    // Applies the profile's options again and reloads the running core with the profile.
    virtual Task<Unit> reconnect(ProfileEntity profile, bool disableMemoryLimit) = 0;
    virtual Task<Unit> disconnect() = 0;
    // Builds the profile's option set, asks for consent where it needs one and hands it to the core.
    virtual Task<Unit> applyConfigOption(ProfileEntity profile) = 0;
    // The core's status as the connection's: the latest first, then every change.
    virtual platform::Stream<ConnectionStatus> watchConnectionStatus() = 0;

    // The option set the core runs with since the last apply, none before the first. The options notifier skips
    // re-applying a set equal to it.
    const std::optional<SingboxConfigOption>& lastAppliedOptions() const { return lastAppliedOptions_; }
    void setLastAppliedOptions(std::optional<SingboxConfigOption> options) { lastAppliedOptions_ = std::move(options); }

private:
    std::optional<SingboxConfigOption> lastAppliedOptions_;
};

// The repository of the run. Preferences, dialogs, toasts and texts are read through the container at the moment
// of use.
class ConnectionRepositoryImpl final : public ConnectionRepository,
                                       public std::enable_shared_from_this<ConnectionRepositoryImpl>,
                                       private InfraLogger {
public:
    // A profile's override text to the full option set (the option repository's fullOptionsOverrided).
    using OptionsBuilder =
        std::function<platform::Result<SingboxConfigOption, ConfigOptionFailure>(const QString& profileOverride)>;

    ConnectionRepositoryImpl(platform::Ref ref, std::shared_ptr<ConnectionCore> core, OptionsBuilder buildOptions,
                             ProfilePathResolver profilePathResolver, Release release = readRelease());

    Task<Unit> setup() override;
    Task<Unit> connect(ProfileEntity profile, bool disableMemoryLimit) override;
    Task<Unit> reconnect(ProfileEntity profile, bool disableMemoryLimit) override;
    Task<Unit> disconnect() override;
    Task<Unit> applyConfigOption(ProfileEntity profile) override;
    platform::Stream<ConnectionStatus> watchConnectionStatus() override;

    bool isSetUp() const { return setUp_; }

private:
    using Outcome = platform::Result<Unit, ConnectionFailure>;

    QCoro::Task<Outcome> runSetup();
    QCoro::Task<Outcome> runConnect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<Outcome> runReconnect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<Outcome> runApplyConfigOption(ProfileEntity profile);
    // Asks for one outside service's consent when a hop uses it and it was not given yet.
    QCoro::Task<Outcome> ensureConsent(SingboxConfigOption options, ChainMode mode);
    // The part of connect after the options were applied.
    QCoro::Task<Outcome> _connectOnce(ProfileEntity profile, bool disableMemoryLimit);
    // switched: the options were already switched to system proxy mode in this connect.
    QCoro::Task<Outcome> _prepareAdminBgService(ProfileEntity profile, bool switched);
    QCoro::Task<Outcome> _prepareMacosAdminBgService(ProfileEntity profile, SingboxConfigOption options,
                                                     bool switched);
    // Whether the privileged service is ready after installing it (false: the user or the system refused).
    QCoro::Task<platform::Result<bool, ConnectionFailure>> _installMacosAdminBgService();
    QCoro::Task<Outcome> _switchToSystemProxy(ProfileEntity profile);
    // Why the profiles folder takes no writes, checked on the first connect of the run and after a failed one.
    QCoro::Task<std::optional<ConnectionFailure>> _folderRefusal();
    // A connect's outcome, with the folder's refusal in place of a failure the folder explains.
    QCoro::Task<Outcome> _explained(Outcome outcome);

    platform::Ref ref_;
    std::shared_ptr<ConnectionCore> core_;
    OptionsBuilder buildOptions_;
    ProfilePathResolver profilePathResolver_;
    Release release_;
    bool setUp_ = false;
    bool folderWritable_ = false;
    // Applies started so far; a refused set is taken back only when no later apply has replaced it.
    quint64 applyCount_ = 0;
};

// Built from the application directories (which must be ready), the option repository, the core and the profile
// path resolver; a new value of any of them builds a new repository, not set up and with no options applied.
std::shared_ptr<ConnectionRepository> buildConnectionRepository(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider;
