#include "features/connection/notifier/connection_notifier.h"

#include "core/router/app_router/app_router_notifier.h"
#include "features/connection/notifier/connection_failure_alert.h"

#include "async/delay.h"
#include "async/detached.h"
#include "async/first_settled.h"
#include "async/first_value.h"
#include "core/analytics/analytics_controller.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "features/connection/data/connection_repository.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/window/window_notifier.h"
#include "gen/translations.h"
#include "korvanecore/core_restart_signal.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <stdexcept>

namespace {

using State = ConnectionNotifier::State;

// The router, looked up only when an alert's action needs it.
std::function<platform::Router*()> routerOf(platform::Ref handle) {
    return [handle]() -> platform::Router* { return handle.read(appRouterNotifierProvider); };
}

// The status a settled state holds; none while loading or on an error.
const ConnectionStatus* heldStatus(const State& state) {
    if (state.isLoading() || state.hasError())
        return nullptr;
    return state.valueOrNull();
}

// Connecting, or one of the four running statuses.
bool isUnderWay(const ConnectionStatus& status) {
    return status.is<Connecting>() || status.isRunning();
}

QString variantName(const ConnectionStatus& status) {
    static const char* const names[] = {"Disconnected",       "Connecting", "Waiting",     "NoAvailableProxies",
                                        "Connected",          "Disconnecting", "HotReloading"};
    return QString::fromLatin1(names[status.value().index()]);
}

// The active profile as the notifier follows it: none while it fails.
std::optional<ProfileEntity> currentProfile(const platform::AsyncValue<std::optional<ProfileEntity>>& value) {
    if (value.hasError())
        return std::nullopt;
    const auto* profile = value.valueOrNull();
    return profile ? *profile : std::nullopt;
}

// What the build waits for: the first status; later ones become the state directly.
struct FirstStatus {
    platform::detail::FirstSettled<platform::detail::Outcome<ConnectionStatus>> slot;
    std::optional<ConnectionStatus> latest;
    bool built = false;
    // The stream ended: nothing more will come from it.
    bool ended = false;
};

// Waits for the first status without touching the notifier, so that a disposal that ends the wait is safe.
QCoro::Task<ConnectionStatus> firstStatus(std::shared_ptr<FirstStatus> first) {
    auto outcome = co_await first->slot.wait();
    if (!outcome)
        std::rethrow_exception(outcome.error());
    first->built = true;
    co_return first->latest.value_or(*outcome);
}

} // namespace

ConnectionNotifier::ConnectionNotifier()
    : AppLogger(QStringLiteral("ConnectionNotifier"))
    , singleCall_([this] { return now(); }) {}

std::chrono::microseconds ConnectionNotifier::now() const {
    if (!clock_)
        return SingleCall::systemTime();
    return std::chrono::milliseconds(clock_->now().toMSecsSinceEpoch());
}

std::shared_ptr<ConnectionRepository> ConnectionNotifier::repository() const {
    return ref().read(connectionRepositoryProvider);
}

QCoro::Task<ConnectionStatus> ConnectionNotifier::build(platform::Ref ref) {
    clock_ = ref.read(clockProvider);

    // Another profile, or none, while one was active: the running connection follows it.
    ref.listen(activeProfileProvider.select(currentProfile),
               [this](const std::optional<std::optional<ProfileEntity>>& previous,
                      const std::optional<ProfileEntity>& next) {
                   if (!previous || !*previous)
                       return;
                   if (next && next->id() == (*previous)->id())
                       return;
                   loggy().info(QStringLiteral("active profile changed"));
                   platform::startDetached(reconnect(next));
               });

    const auto statusSource = ref.watch(connectionRepositoryProvider)->watchConnectionStatus();
    auto first = std::make_shared<FirstStatus>();
    // Before the core service is set up its status stream fails and ends at once. The set-up raises the restart
    // signal: then the status is followed again, instead of keeping that error for the rest of the run.
    ref.listen(coreRestartSignalProvider, [this, first](int) {
        if (first->ended)
            this->ref().invalidateSelf();
    });
    statuses_ = statusSource.listen(
        [this, first](const ConnectionStatus& status) {
            onStatus(status);
            if (!first->built) {
                first->latest = status;
                first->slot.offer(status);
                return;
            }
            setState(State::data(status));
        },
        [this, first](const platform::Error& error) {
            if (!first->built) {
                first->slot.offer(std::unexpected(error.exception));
                return;
            }
            setState(State::error(error));
        },
        [first] {
            first->ended = true;
            first->slot.offer(std::unexpected(std::make_exception_ptr(platform::StreamEndedError())));
        });
    ref.onDispose([this, first] {
        statuses_.cancel();
        // A build still waiting ends; its result is dropped with its generation.
        first->slot.offer(std::unexpected(std::make_exception_ptr(platform::StreamEndedError())));
    });
    auto waiting = firstStatus(first);
    co_return co_await waiting;
}

void ConnectionNotifier::onStatus(const ConnectionStatus& status) {
    const auto* disconnected = std::get_if<Disconnected>(&status.value());
    const bool failed = disconnected && disconnected->connectionFailure;
    // During the start-up restore the next attempt still has to run.
    if (failed && !restoring_) {
        QMetaObject::invokeMethod(
            this, [this] { platform::startDetached(setStartedByUser(false)); }, Qt::QueuedConnection);
    }
    const QString line = QStringLiteral("connection status: ") + status.format();
    if (line == loggedStatus_)
        return;
    loggedStatus_ = line;
    // A failed connection is shown to the user: its line needs no stack trace (resolving one costs the GUI thread
    // a fraction of a second).
    if (failed)
        loggy().severe(line);
    else
        loggy().info(line);
}

QCoro::Task<void> ConnectionNotifier::setStartedByUser(bool value) {
    auto writing = ref().notifier(Preferences::startedByUser).update(value);
    co_await writing;
}

QCoro::Task<void> ConnectionNotifier::toggleConnection() {
    QPointer<ConnectionNotifier> self(this);
    const State current = state();
    if (current.isLoading())
        co_return;
    auto& haptics = ref().notifier(hapticServiceProvider);
    if (current.hasError()) {
        auto impact = haptics.lightImpact();
        co_await impact;
        if (!self)
            co_return;
        auto connecting = _connect({});
        co_await connecting;
        co_return;
    }
    const ConnectionStatus& status = current.value();
    if (status.is<Disconnecting>()) {
        loggy().warning(QStringLiteral("switching status, debounce"));
        co_return;
    }
    if (status.is<Disconnected>()) {
        auto impact = haptics.lightImpact();
        co_await impact;
        if (!self)
            co_return;
        // Remembered for the next start, written beside the connect: a run killed before the write lands only
        // leaves the previous wish, which the next start already handles.
        platform::startDetached(setStartedByUser(true));
        auto connecting = _connect({});
        co_await connecting;
        co_return;
    }
    auto impact = haptics.mediumImpact();
    co_await impact;
    if (!self)
        co_return;
    platform::startDetached(setStartedByUser(false));
    auto disconnecting = _disconnect();
    co_await disconnecting;
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionNotifier::_connect(ConnectOptions options) {
    QPointer<ConnectionNotifier> self(this);
    const State current = state();
    const ConnectionStatus* status = heldStatus(current);
    const bool disconnected = status && status->is<Disconnected>();
    if (singleCall_.running() && (disconnected || singleCall_.isStale())) {
        loggy().warning(QStringLiteral("connect was blocked by a stuck in-flight start; cancelling then retrying"));
        ++connectEpoch_;
        singleCall_.reset();
        auto stopping = repository()->disconnect()();
        const auto stopped = co_await stopping;
        if (!self)
            co_return std::nullopt;
        if (!stopped)
            loggy().debug(QStringLiteral("cancel-before-retry disconnect: ") + stopped.error().toString());
    }
    const int epoch = connectEpoch_;
    auto failure = std::make_shared<std::optional<ConnectionFailure>>();
    auto running = singleCall_.run([this, epoch, options, failure]() -> QCoro::Task<bool> {
        return [](QPointer<ConnectionNotifier> notifier, int attemptEpoch, ConnectOptions attemptOptions,
                  std::shared_ptr<std::optional<ConnectionFailure>> result) -> QCoro::Task<bool> {
            if (!notifier)
                co_return false;
            auto attempt = notifier->_connectThrottled(attemptEpoch, attemptOptions);
            *result = co_await attempt;
            co_return false;
        }(QPointer<ConnectionNotifier>(this), epoch, options, failure);
    });
    const bool skipped = co_await running;
    if (!self)
        co_return std::nullopt;
    if (skipped)
        loggy().debug(QStringLiteral("connect called while another connect is still running, ignoring"));
    co_return *failure;
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionNotifier::_connectThrottled(int epoch,
                                                                                   ConnectOptions options) {
    QPointer<ConnectionNotifier> self(this);
    const platform::Ref handle = ref();
    auto profileReading = handle.readFuture(activeProfileProvider);
    const std::optional<ProfileEntity> profile = co_await profileReading;
    if (!self)
        co_return std::nullopt;
    if (!profile) {
        loggy().info(QStringLiteral("no active profile, not connecting"));
        co_return std::nullopt;
    }
    auto translationsReading = handle.readFuture(translationsProvider);
    const std::shared_ptr<const Translations> translations = co_await translationsReading;
    if (!self || connectEpoch_ != epoch)
        co_return std::nullopt;

    const ProfilePathResolver resolver = handle.read(profilePathResolverProvider);
    const bool disableMemoryLimit = handle.read(Preferences::disableMemoryLimit);
    PendingProfileRepository profileRepository = [handle] { return handle.readFuture(profileRepositoryProvider); };
    const auto connections = repository();

    setState(State::data(Connecting{}));
    auto ensuring = _ensureConfig(*profile, resolver, std::move(profileRepository), translations);
    std::optional<ConnectionFailure> failure = co_await ensuring;
    if (!self)
        co_return std::nullopt;
    if (!failure) {
        auto connecting = connections->connect(*profile, disableMemoryLimit)();
        const auto connected = co_await connecting;
        if (!self)
            co_return std::nullopt;
        if (!connected)
            failure = connected.error();
    }
    // Success: the core's statuses take over. A disconnect or a newer connect took over: this one says nothing.
    if (!failure || connectEpoch_ != epoch)
        co_return std::nullopt;

    if (options.reportFailure) {
        auto reporting = reportConnectFailure(*failure, options.showWindowOnFailure, translations);
        co_await reporting;
    } else {
        loggy().warning(QStringLiteral("error connecting, will retry"), platform::Error::of(*failure));
        setState(State::data(Disconnected{}));
    }
    co_return failure;
}

QCoro::Task<void> ConnectionNotifier::reportConnectFailure(ConnectionFailure failure, bool showWindow,
                                                           std::shared_ptr<const Translations> translations) {
    QPointer<ConnectionNotifier> self(this);
    const platform::Ref handle = ref();
    loggy().warning(QStringLiteral("error connecting"), platform::Error::of(failure));
    setState(State::data(Disconnected{failure}));
    if (showWindow) {
        std::optional<platform::Error> notShown;
        try {
            auto showing = handle.notifier(windowNotifierProvider).show();
            co_await showing;
        } catch (...) {
            notShown = platform::Error::current();
        }
        if (!self)
            co_return;
        if (notShown)
            loggy().warning(QStringLiteral("could not show the window"), notShown);
    }
    auto dialog = showConnectionFailure(handle.notifier(dialogNotifierProvider), routerOf(handle), failure,
                                        translations);
    co_await dialog;
    if (!self)
        co_return;
    const QString text = failure.toString();
    loggy().warning(text);
    if (text.contains(QStringLiteral("panic")))
        reportPanic(failure);
    auto clearing = setStartedByUser(false);
    co_await clearing;
}

void ConnectionNotifier::reportPanic(const ConnectionFailure& failure) {
    // Only a client the user opted in to (set up by the analytics step) takes reports.
    const auto client = ref().read(errorReportClientProvider);
    if (!client || !client->isEnabled())
        return;
    const QString text = failure.toString();
    ReportEvent event;
    event.timestamp = clock_ ? clock_->now() : QDateTime::currentDateTime();
    event.logger = loggy().name();
    event.level = QStringLiteral("error");
    event.message = text;
    event.throwable = platform::Error::of(std::runtime_error(text.toStdString()));
    client->captureEvent(std::move(event), ReportHint{});
}

QCoro::Task<std::optional<ConnectionFailure>> ConnectionNotifier::_ensureConfig(
    ProfileEntity profile, ProfilePathResolver resolver, PendingProfileRepository profileRepository,
    std::shared_ptr<const Translations> translations) {
    QPointer<ConnectionNotifier> self(this);
    const QString path = resolver.file(profile.id());
    if (QFileInfo::exists(path))
        co_return std::nullopt;
    loggy().warning(QStringLiteral("the config of profile [") + profile.id() + QStringLiteral("] is missing"));
    if (const auto* remote = profile.remote()) {
        std::optional<platform::Error> downloadFailure;
        bool downloaded = false;
        try {
            auto reading = profileRepository();
            const auto profiles = co_await reading;
            auto upserting = profiles->upsertRemote(remote->url)();
            const auto upserted = co_await upserting;
            if (upserted)
                downloaded = true;
            else
                downloadFailure = platform::Error::of(upserted.error());
        } catch (...) {
            downloadFailure = platform::Error::current();
        }
        if (!self)
            co_return std::nullopt;
        if (downloaded && QFileInfo::exists(path))
            co_return std::nullopt;
        loggy().warning(QStringLiteral("could not download the missing config again"), downloadFailure);
    }
    co_return ConnectionFailure(InvalidConfig(translations->errors().singbox().missingConfig()));
}

QCoro::Task<void> ConnectionNotifier::_disconnect() {
    QPointer<ConnectionNotifier> self(this);
    // A connect in flight is superseded: its outcome is ignored and its end leaves the guard alone.
    ++connectEpoch_;
    singleCall_.reset();
    setState(State::data(Disconnecting{}));
    auto stopping = repository()->disconnect()();
    const auto stopped = co_await stopping;
    if (!self || stopped)
        co_return;
    const ConnectionFailure& failure = stopped.error();
    loggy().warning(QStringLiteral("error disconnecting"), platform::Error::of(failure));
    platform::startDetached(showFailure(failure));
    setState(State::error(platform::Error::of(failure)));
}

QCoro::Task<void> ConnectionNotifier::showFailure(ConnectionFailure failure) {
    const platform::Ref handle = ref();
    auto translationsReading = handle.readFuture(translationsProvider);
    const auto translations = co_await translationsReading;
    auto dialog = showConnectionFailure(handle.notifier(dialogNotifierProvider), routerOf(handle),
                                        std::move(failure), translations);
    co_await dialog;
}

QCoro::Task<void> ConnectionNotifier::abortConnection() {
    const State current = state();
    const ConnectionStatus* status = heldStatus(current);
    if (!status || !isUnderWay(*status))
        co_return;
    loggy().debug(QStringLiteral("aborting connection"));
    auto disconnecting = _disconnect();
    co_await disconnecting;
}

QCoro::Task<void> ConnectionNotifier::reconnect(std::optional<ProfileEntity> profile) {
    QPointer<ConnectionNotifier> self(this);
    const State current = state();
    const ConnectionStatus* status = heldStatus(current);
    if (!status || !status->isRunning())
        co_return;
    if (!profile) {
        loggy().info(QStringLiteral("no active profile, disconnecting"));
        auto disconnecting = _disconnect();
        co_await disconnecting;
        co_return;
    }
    // Called for a new active profile and for changed options alike; the callers log which.
    loggy().info(QStringLiteral("applying the profile and options to the running connection"));
    auto writing = setStartedByUser(true);
    co_await writing;
    if (!self)
        co_return;
    const bool disableMemoryLimit = ref().read(Preferences::disableMemoryLimit);
    auto reconnecting = repository()->reconnect(*profile, disableMemoryLimit)();
    const auto reconnected = co_await reconnecting;
    if (!self || reconnected)
        co_return;
    const ConnectionFailure failure = reconnected.error();
    loggy().warning(QStringLiteral("error reconnecting"), platform::Error::of(failure));
    setState(State::error(platform::Error::of(failure)));
    auto dialog = showFailure(failure);
    co_await dialog;
}

QCoro::Task<void> ConnectionNotifier::restoreConnectionOnStartup() {
    QPointer<ConnectionNotifier> self(this);
    const platform::Ref handle = ref();
    const bool startedByUser = handle.read(Preferences::startedByUser);
    auto profileReading = handle.readFuture(activeProfileProvider);
    const std::optional<ProfileEntity> profile = co_await profileReading;
    if (!self)
        co_return;
    const auto service = handle.read(korvaneCoreServiceProvider);
    if (!service) {
        loggy().warning(QStringLiteral("no core service: no previous connection to restore"));
        co_return;
    }
    const CoreStatus core = service->currentStatus();
    const bool coreUp = core.is<CoreStarted>() || core.is<CoreNoAvailableProxies>() || core.is<CoreWaiting>() ||
                        core.is<CoreStarting>();
    if (!startedByUser || !profile || coreUp) {
        loggy().debug(QStringLiteral("no previous connection to restore"));
        co_return;
    }
    loggy().info(QStringLiteral("restoring previous connection on startup"));
    auto writing = setStartedByUser(true);
    co_await writing;
    if (!self)
        co_return;
    platform::startDetached(_restoreWithRetries());
}

QCoro::Task<void> ConnectionNotifier::_restoreWithRetries() {
    QPointer<ConnectionNotifier> self(this);
    restoring_ = true;
    std::optional<platform::Error> failure;
    try {
        auto restoring = _tryRestore();
        co_await restoring;
    } catch (...) {
        failure = platform::Error::current();
    }
    if (self)
        restoring_ = false;
    if (failure)
        failure->rethrow();
}

QCoro::Task<void> ConnectionNotifier::_tryRestore() {
    QPointer<ConnectionNotifier> self(this);
    platform::Clock& clock = clock_ ? *clock_ : platform::Clock::system();
    for (int attempt = 1; attempt <= restoreAttempts; ++attempt) {
        if (attempt > 1) {
            co_await platform::delay(clock, restoreStep * (attempt - 1));
            if (!self)
                co_return;
            if (!ref().read(Preferences::startedByUser)) {
                loggy().info(QStringLiteral("startup connect: user stopped it, not retrying"));
                co_return;
            }
            const State current = state();
            const ConnectionStatus* status = current.hasError() ? nullptr : current.valueOrNull();
            if (status && !status->is<Disconnected>()) {
                loggy().info(QStringLiteral("startup connect: status is ") + variantName(*status) +
                             QStringLiteral(", not retrying"));
                co_return;
            }
            loggy().info(QStringLiteral("startup connect: attempt ") + QString::number(attempt) +
                         QStringLiteral(" of ") + QString::number(restoreAttempts));
        }
        const bool last = attempt == restoreAttempts;
        auto connecting = _connect({.reportFailure = last, .showWindowOnFailure = last});
        const std::optional<ConnectionFailure> failure = co_await connecting;
        if (!self || !failure)
            co_return;
        // The last attempt's failure has been reported by the connect itself.
        if (!last)
            loggy().warning(QStringLiteral("startup connect attempt ") + QString::number(attempt) +
                                QStringLiteral(" failed, retrying"),
                            platform::Error::of(*failure));
    }
}

const platform::AsyncNotifierProvider<ConnectionNotifier> connectionNotifierProvider{"connectionNotifierProvider",
                                                                                     platform::Lifetime::keepAlive()};

const platform::Provider<bool> serviceRunningProvider{
    "serviceRunningProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        const auto& state = ref.watch(connectionNotifierProvider);
        const ConnectionStatus* status = state.hasError() ? nullptr : state.valueOrNull();
        return status && status->isRunning();
    }};
