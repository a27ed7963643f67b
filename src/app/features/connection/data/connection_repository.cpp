/*
 * Takes a profile through the steps that lead to a running core: probe the profiles folder, set
 * the core up, build and hand over the options, get the privileged service ready, start. A step
 * that fails ends the chain with a ConnectionFailure, and failures of the later steps are checked
 * against the folder once more. The public methods wrap private coroutines in lazy tasks whose
 * exceptions become failures too. The last applied option set is shared state: applying records
 * it, and the privileged-service step reads it, so that step must come after an apply.
 */
#include "features/connection/data/connection_repository.h"

#include "async/exception_handler.h"
#include "async/off_thread.h"
#include "core/db/db_exceptions.h"
#include "core/directories/app_directories.h"
#include "core/localization/translations_provider.h"
#include "core/model/error_text.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/settings/data/config_option_data_providers.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "files/atomic_file.h"
#include "korvanecore/mapped_stream.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::unit;

namespace {

// The core writes its files beside the profiles: a folder that stopped taking writes while the app ran (read-only, a
// full disk) is named with the system's reason, not left to end on a bare "Couldn't connect". None when it takes a
// new file; the write runs off the GUI thread.
QCoro::Task<std::optional<ConnectionFailure>> profilesFolderRefusal(QString folder) {
    // The folder is captured by value because the lambda runs on another thread.
    auto checking = platform::offThread([folder]() -> std::optional<ConnectionFailure> {
        // A path that is not a folder gives no refusal here, so the caller goes on and a later
        // step has to report it.
        if (!QFileInfo(folder).isDir())
            return std::nullopt;
        const QString probe = QDir(folder).filePath(QStringLiteral(".write-check"));
        const auto refused = platform::writeFileAtomically(probe, QByteArrayView("ok"),
                                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Runs after a refused write as well, so a probe file that was left behind does not stay
        // among the profiles.
        QFile::remove(probe);
        if (!refused)
            return std::nullopt;
        // The system's reason may be in the user's language: a disk without room is told by its free space.
        constexpr qint64 noRoom = 64 * 1024;
        // The limit is 65,536 bytes: a refused write with 40,000 bytes available is reported as a
        // full disk, one with 10 MB available as a folder that is not writable.
        if (QStorageInfo(folder).bytesAvailable() < noRoom)
            return UnexpectedConnectionFailure(std::make_exception_ptr(DbDiskFullException(folder, *refused)));
        return UnexpectedConnectionFailure(std::make_exception_ptr(DbNotWritableException(folder, *refused)));
    });
    co_return co_await checking;
}

// What a guarded step threw: a connection failure unchanged, anything else as unexpected with its stack trace.
ConnectionFailure unexpectedOf(const Error& error) {
    // Rethrowing is how the type behind an exception_ptr is recovered. The pointer is tested first
    // because rethrow_exception must not be given a null one; without an exception the result is
    // still an unexpected failure with the stack trace.
    if (error.exception) {
        try {
            std::rethrow_exception(error.exception);
        } catch (const ConnectionFailure& failure) {
            return failure;
        } catch (...) {
        }
    }
    return UnexpectedConnectionFailure(error.exception, error.stackTrace);
}

// A failure text of the core service.
ConnectionFailure unexpectedText(const QString& text) {
    // The exception carried is a QString, not a std::exception, so code that unpacks it has to
    // catch that type.
    return UnexpectedConnectionFailure(std::make_exception_ptr(text));
}

// Only the stopped status carries something over, the core's alert. The last branch takes whatever
// the others leave, so a status type added to the variant is shown as hot reloading unless it gets
// a branch of its own.
ConnectionStatus connectionStatusOf(const CoreStatus& status) {
    return std::visit(
        [&status](const auto& value) -> ConnectionStatus {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, CoreStopped>)
                return Disconnected{status.getCoreAlert()};
            else if constexpr (std::is_same_v<V, CoreStarting>)
                return Connecting{};
            else if constexpr (std::is_same_v<V, CoreStarted>)
                return Connected{};
            else if constexpr (std::is_same_v<V, CoreWaiting>)
                return Waiting{};
            else if constexpr (std::is_same_v<V, CoreNoAvailableProxies>)
                return NoAvailableProxies{};
            else if constexpr (std::is_same_v<V, CoreStopping>)
                return Disconnecting{};
            else
                return HotReloading{};
        },
        status.value());
}

// The install as the waiting dialog's operation: true once the service is ready, failures thrown.
QCoro::Task<bool> installed(std::shared_ptr<ConnectionCore> core) {
    // The core parameter is held in the coroutine's frame, which keeps the core alive while the
    // install runs on after a cancelled wait.
    auto installing = core->installAdminBgService();
    co_await installing;
    co_return true;
}

// Whether an install error says that the user or the system refused it.
bool isRefusal(const std::exception_ptr& error) {
    // Lower case first, so "User Canceled" becomes "user canceled" and matches "cancel". A match
    // ends up as a missing privilege; a text with none of the three parts is reported as an
    // unexpected failure with its exception.
    const QString text = errorText(error).toLower();
    return text.contains(u"cancel"_s) || text.contains(u"permission"_s) || text.contains(u"denied"_s);
}

} // namespace

ConnectionRepositoryImpl::ConnectionRepositoryImpl(platform::Ref ref, std::shared_ptr<ConnectionCore> core,
                                                   OptionsBuilder buildOptions,
                                                   ProfilePathResolver profilePathResolver, Release release)
    : InfraLogger(u"ConnectionRepositoryImpl"_s)
    , ref_(std::move(ref))
    , core_(std::move(core))
    , buildOptions_(std::move(buildOptions))
    , profilePathResolver_(std::move(profilePathResolver))
    , release_(release) {}

ConnectionRepository::Task<platform::Unit> ConnectionRepositoryImpl::setup() {
    // The task runs later than this call, so it holds the repository through self. This needs a
    // repository owned by a shared_ptr; otherwise shared_from_this throws.
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler([self] { return self->runSetup(); }, unexpectedOf);
}

ConnectionRepository::Task<platform::Unit> ConnectionRepositoryImpl::connect(ProfileEntity profile,
                                                                             bool disableMemoryLimit) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, profile, disableMemoryLimit] { return self->runConnect(profile, disableMemoryLimit); }, unexpectedOf);
}

ConnectionRepository::Task<platform::Unit> ConnectionRepositoryImpl::reconnect(ProfileEntity profile,
                                                                               bool disableMemoryLimit) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, profile, disableMemoryLimit] { return self->runReconnect(profile, disableMemoryLimit); },
        unexpectedOf);
}

ConnectionRepository::Task<platform::Unit> ConnectionRepositoryImpl::disconnect() {
    // Stopping needs just the core, so the task does not hold the repository. The last applied
    // options are left as they are and survive a disconnect.
    auto core = core_;
    return platform::ExceptionHandler::exceptionHandler(
        [core]() -> QCoro::Task<Outcome> {
            // The core returns a lazy task and calling it starts the work. Both are kept as
            // locals, so they live until the await has finished.
            auto stop = core->stop();
            auto stopping = stop();
            const auto stopped = co_await stopping;
            if (!stopped)
                co_return std::unexpected(unexpectedText(stopped.error()));
            co_return unit;
        },
        unexpectedOf);
}

ConnectionRepository::Task<platform::Unit> ConnectionRepositoryImpl::applyConfigOption(ProfileEntity profile) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, profile] { return self->runApplyConfigOption(profile); }, unexpectedOf);
}

platform::Stream<ConnectionStatus> ConnectionRepositoryImpl::watchConnectionStatus() {
    return mapStream<CoreStatus, ConnectionStatus>(core_->watchStatus(), connectionStatusOf);
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::runSetup() {
    // The flag is set after the core has reported success, so a setup that failed is tried again
    // by the next connect.
    if (setUp_)
        co_return unit;
    loggy().debug(u"setting up singbox"_s);
    auto setup = core_->setup();
    auto running = setup();
    const auto done = co_await running;
    if (!done)
        co_return std::unexpected(unexpectedText(done.error()));
    setUp_ = true;
    co_return unit;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::runConnect(ProfileEntity profile,
                                                                                    bool disableMemoryLimit) {
    // The folder comes first, so a refusal is reported before the core is touched. A setup failure
    // is returned as it is, while failures from applying or starting go through _explained.
    auto checking = _folderRefusal();
    if (auto refused = co_await checking)
        co_return std::unexpected(std::move(*refused));
    auto settingUp = runSetup();
    if (auto ready = co_await settingUp; !ready)
        co_return ready;
    auto applying = runApplyConfigOption(profile);
    if (auto applied = co_await applying; !applied) {
        auto explaining = _explained(std::move(applied));
        co_return co_await explaining;
    }
    auto connecting = _connectOnce(std::move(profile), disableMemoryLimit);
    Outcome connected = co_await connecting;
    auto explaining = _explained(std::move(connected));
    co_return co_await explaining;
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionRepositoryImpl::_folderRefusal() {
    // Once the probe has passed, later connects skip the disk write. A refusal leaves the flag
    // false, so the next attempt probes again.
    if (folderWritable_)
        co_return std::nullopt;
    auto checking = profilesFolderRefusal(profilePathResolver_.directory());
    std::optional<ConnectionFailure> refused = co_await checking;
    folderWritable_ = !refused;
    co_return refused;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::_explained(Outcome outcome) {
    if (outcome)
        co_return outcome;
    // Without this reset the remembered result would hide a folder that has changed since. Say the
    // probe passes, the disk fills up and the start fails: the second probe is refused, and its
    // disk-full failure replaces the core's text. If the second probe passes, the flag is true
    // again and the original failure is returned.
    folderWritable_ = false;
    auto checking = _folderRefusal();
    if (auto refused = co_await checking)
        co_return std::unexpected(std::move(*refused));
    co_return outcome;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::_connectOnce(ProfileEntity profile,
                                                                                      bool disableMemoryLimit) {
    std::optional<Error> thrown;
    Outcome prepared = unit;
    // What the preparation throws is turned into an outcome here, so that runConnect can still
    // pass it to _explained. Left to escape, it would go straight to the exception handler and
    // skip the second folder probe.
    try {
        auto preparing = _prepareAdminBgService(profile, false);
        prepared = co_await preparing;
    } catch (...) {
        thrown = Error::current();
    }
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    if (!prepared)
        co_return prepared;

    // Starts after the preparation, which may have applied a different option set by switching to
    // system proxy mode. The core's start already yields a ConnectionFailure, so it needs no
    // conversion, unlike reload and stop.
    auto start = core_->start(profilePathResolver_.file(profile.id()), profile.name(), disableMemoryLimit);
    auto starting = start();
    co_return co_await starting;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::runReconnect(ProfileEntity profile,
                                                                                      bool disableMemoryLimit) {
    // Unlike a connect, this neither sets the core up nor prepares the privileged service, so it
    // relies on an earlier connect for both.
    auto checking = _folderRefusal();
    if (auto refused = co_await checking)
        co_return std::unexpected(std::move(*refused));
    auto applying = runApplyConfigOption(profile);
    if (auto applied = co_await applying; !applied) {
        auto explaining = _explained(std::move(applied));
        co_return co_await explaining;
    }
    auto reload = core_->reload(profilePathResolver_.file(profile.id()), profile.name(), disableMemoryLimit);
    auto reloading = reload();
    const auto reloaded = co_await reloading;
    if (!reloaded) {
        auto explaining = _explained(std::unexpected(unexpectedText(reloaded.error())));
        co_return co_await explaining;
    }
    co_return unit;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::runApplyConfigOption(ProfileEntity profile) {
    // When the options cannot be built, this returns before the apply is counted or recorded, so
    // the last applied set stays valid.
    auto built = buildOptions_(profile.profileOverride());
    if (!built)
        co_return std::unexpected(ConnectionFailure(InvalidConfigOption(built.error())));
    const SingboxConfigOption options = std::move(*built);

    // Consent is settled before the set is recorded or handed over. A refusal therefore leaves
    // both the record and the core on the previous options.
    if (options.chainStatus != ChainStatus::off) {
        // WARP is always asked about first; both may be asked in one apply.
        auto warp = ensureConsent(options, ChainMode::warp);
        if (auto given = co_await warp; !given)
            co_return given;
        auto psiphon = ensureConsent(options, ChainMode::psiphon);
        if (auto given = co_await psiphon; !given)
            co_return given;
    }

    // The core runs with the previous set until it has accepted this one; a refused set is taken back, unless a
    // later apply has replaced it meanwhile.
    const std::optional<SingboxConfigOption> previous = lastAppliedOptions();
    // The number tells this apply from later ones. Apply 1 records A and waits; apply 2 records B
    // and raises the count to 2. If the core then refuses A, 2 is not 1 and B stays recorded. Had
    // no second apply started, the set from before A would be restored.
    const quint64 apply = ++applyCount_;
    // Recorded before the await, so while the core is still working the options notifier already
    // finds an equal set and does not apply it again.
    setLastAppliedOptions(options);
    std::optional<Error> thrown;
    platform::Result<Unit, QString> accepted = unit;
    try {
        auto change = core_->changeOptions(options);
        auto changing = change();
        accepted = co_await changing;
    } catch (...) {
        thrown = Error::current();
    }
    if ((thrown || !accepted) && applyCount_ == apply)
        setLastAppliedOptions(previous);
    // Tested before accepted, which still holds its initial success when the call threw.
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    if (!accepted)
        co_return std::unexpected(unexpectedText(accepted.error()));
    co_return unit;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::ensureConsent(SingboxConfigOption options,
                                                                                       ChainMode mode) {
    const bool warp = mode == ChainMode::warp;
    const auto& consent = warp ? Preferences::warpConsentGiven : Preferences::psiphonConsentGiven;
    // Consent once given is stored, so later applies return here without a dialog.
    if (ref_.read(consent))
        co_return unit;
    // Either hop is enough, and both modes count whichever status other than off the chain has.
    // With unblocker on warp and extraSecurity on psiphon, the two calls in runApplyConfigOption
    // each ask for their own consent.
    const bool used =
        chainModeFromKey(options.unblocker.mode) == mode || chainModeFromKey(options.extraSecurity.mode) == mode;
    if (!used)
        co_return unit;

    auto& dialogs = ref_.notifier(dialogNotifierProvider);
    bool agreed = false;
    if (warp) {
        auto asking = dialogs.showWarpLicense();
        agreed = co_await asking;
    } else {
        auto asking = dialogs.showPsiphonLicense();
        agreed = co_await asking;
    }
    if (!agreed) {
        if (warp)
            co_return std::unexpected(ConnectionFailure(MissingWarpLicense()));
        co_return std::unexpected(ConnectionFailure(MissingPsiphonLicense()));
    }
    // Written after agreement and awaited, so the next apply finds it. A refusal stores nothing,
    // and the question comes up again next time.
    auto writing = ref_.notifier(consent).update(true);
    co_await writing;
    co_return unit;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::_prepareAdminBgService(ProfileEntity profile,
                                                                                               bool switched) {
    // Read afresh on each call: after a switch to system proxy mode the second call sees the newly
    // applied set, not the one that asked for the tunnel. With no set applied there is nothing to
    // prepare.
    const auto applied = lastAppliedOptions();
    if (!applied)
        co_return unit;
    auto preparing = _prepareMacosAdminBgService(std::move(profile), *applied, switched);
    co_return co_await preparing;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome>
ConnectionRepositoryImpl::_prepareMacosAdminBgService(ProfileEntity profile, SingboxConfigOption options,
                                                      bool switched) {
    // One of the three is enough to need no service: the app store release, a host that does not
    // use the tunnel service, or options without TUN.
    if (release_ == Release::appStore || !core_->tunnelService() || !options.enableTun)
        co_return unit;
    if (core_->serviceReady())
        co_return unit;

    // A profile without a user override counts as unset, which leads to the dialog below.
    const UserAdminPreference preference =
        profile.userOverride() ? profile.userOverride()->adminPreference : UserAdminPreference::unset;
    if (preference == UserAdminPreference::preferNoAdmin) {
        // The profile asks for no administrator: system proxy mode, no prompt. Should the options still want the
        // privileged service after the switch, the connect fails rather than prompting after all.
        if (switched)
            co_return std::unexpected(ConnectionFailure(MissingPrivilege()));
        auto switching = _switchToSystemProxy(std::move(profile));
        co_return co_await switching;
    }
    if (preference == UserAdminPreference::unset) {
        auto asking = ref_.notifier(dialogNotifierProvider).showVpnAdminBgService();
        const VpnAdminBgDialogResult answer = co_await asking;
        if (answer == VpnAdminBgDialogResult::switchToSystemProxy) {
            auto switching = _switchToSystemProxy(std::move(profile));
            co_return co_await switching;
        }
        // An answer other than the two handled ones, such as a dismissed dialog, is taken as a
        // refusal and ends the connect.
        if (answer != VpnAdminBgDialogResult::connectWithAdmin)
            co_return std::unexpected(ConnectionFailure(MissingPrivilege()));
    }

    // Reached when the user chose to connect with administrator rights, or when the preference is
    // neither unset nor preferNoAdmin; the latter case shows no question first.
    auto installing = _installMacosAdminBgService();
    const auto ready = co_await installing;
    if (!ready)
        co_return std::unexpected(ready.error());
    // The outer result carries an install error, the inner false a refusal or a cancelled wait.
    // Those two give the same missing-privilege failure.
    if (!*ready)
        co_return std::unexpected(ConnectionFailure(MissingPrivilege()));
    co_return unit;
}

QCoro::Task<platform::Result<bool, ConnectionFailure>> ConnectionRepositoryImpl::_installMacosAdminBgService() {
    auto core = core_;
    std::optional<Error> failed;
    bool finished = false;
    try {
        // The lambda holds its own pointer to the core, so the install does not depend on this
        // coroutine's frame. The await gives false when the user cancels the wait, and an install
        // error is thrown out of it.
        auto waiting = ref_.notifier(dialogNotifierProvider).runWhileVpnAdminWaiting([core] { return installed(core); });
        finished = co_await waiting;
    } catch (...) {
        failed = Error::current();
    }
    if (failed) {
        if (isRefusal(failed->exception))
            co_return false;
        co_return std::unexpected(ConnectionFailure(UnexpectedConnectionFailure(failed->exception)));
    }
    if (finished)
        co_return true;

    // The user cancelled the wait: the core interface stops; the install itself runs on.
    try {
        // An error from this stop is dropped because the result is false either way.
        auto stopping = core->stopInterface();
        co_await stopping;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<ConnectionRepositoryImpl::Outcome> ConnectionRepositoryImpl::_switchToSystemProxy(ProfileEntity profile) {
    loggy().info(u"switching to system proxy mode instead of asking for administrator"_s);
    // The mode is written first because runApplyConfigOption gets just the profile: the stored
    // setting is how the change reaches the new options. It is not put back if a later step fails,
    // so it also holds for following connects.
    auto writing = ref_.notifier(ConfigOptions::serviceMode).update(ServiceMode::systemProxy);
    co_await writing;

    auto applying = runApplyConfigOption(profile);
    if (auto applied = co_await applying; !applied)
        co_return applied;

    // The toast comes after the core has accepted the options, so a switch that failed is not
    // announced.
    auto reading = ref_.readFuture(translationsProvider);
    const std::shared_ptr<const Translations> texts = co_await reading;
    ref_.read(inAppNotificationControllerProvider)
        ->showInfoToast(texts->dialogs().adminBgService().vpnNeedsAdmin().switched());

    // The second pass checks the set just applied. If it has no TUN, the check returns success at
    // once and the start goes ahead in proxy mode; switched tells the pass not to switch again for
    // a profile that prefers no administrator.
    auto preparing = _prepareAdminBgService(std::move(profile), true);
    co_return co_await preparing;
}

std::shared_ptr<ConnectionRepository> buildConnectionRepository(platform::Ref& ref) {
    // Only needed ready; the repository keeps nothing of them.
    (void)ref.watch(appDirectoriesProvider).value();
    auto options = ref.watch(configOptionRepositoryProvider);
    auto core = ref.watch(connectionCoreProvider);
    auto profilePathResolver = ref.watch(profilePathResolverProvider);
    // The lambda keeps its own copy of the watched options repository for as long as this
    // connection repository lives. The release argument is left to its default, readRelease().
    return std::make_shared<ConnectionRepositoryImpl>(
        ref, std::move(core),
        [options](const QString& profileOverride) { return options->fullOptionsOverrided(profileOverride); },
        std::move(profilePathResolver));
}

const platform::Provider<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider{
    "connectionRepositoryProvider", platform::Lifetime::keepAlive(), buildConnectionRepository};
