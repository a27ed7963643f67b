/*
 * Runs a ConnectionNotifier in a real provider container while the test controls what surrounds
 * it. NotifierFixture makes the fakes first, hands them to the container as overrides, then
 * listens to the notifier so that it gets built. A test feeds it through repository->statuses,
 * activeProfile and the fake clock, calls the notifier, and reads what the fakes and the log kept.
 * The fake repository adds no status after a connect or disconnect, so the test must add what the
 * core would report. Work that waits for a gate or for the clock has to be started with a probe
 * and then released.
 */
#pragma once

#include "async/behavior_subject.h"
#include "async/first_settled.h"
#include "core/analytics/analytics_controller.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/utils/clock_provider.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/window/window_manager.h"
#include "gen/translations.h"
#include "korvanecore/core_restart_signal.h"
#include "korvanecore/korvane_core_service_provider.h"

#include "fake_clock.h"
#include "fake_window.h"
#include "task_probe.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace conntest {

using Outcome = platform::Result<platform::Unit, ConnectionFailure>;
using State = ConnectionNotifier::State;

// A failure the dialogs answer with an offered action, and whose text form has no "panic" in it,
// so it also serves as the failure that must not be reported.
inline const ConnectionFailure kPrivilege = MissingPrivilege();

// An operation the test ends.
struct Gate {
    // A held operation waits on this slot, and the test ends it by offering an outcome, so success
    // or failure is decided at that moment and not when the operation began.
    platform::detail::FirstSettled<Outcome> slot;
};

// The repository the notifier drives: records every call; connects answer at once or wait for the test.
class FakeConnectionRepository final : public ConnectionRepository {
public:
    // replaysStatus false: the core says nothing until the test adds a status.
    explicit FakeConnectionRepository(bool replaysStatus = true) {
        // With a first status the notifier leaves its loading state as soon as it listens; without
        // one it stays loading until the test adds a status.
        if (replaysStatus)
            statuses.add(Disconnected{});
    }

    // The only source of status. A successful connect does not put Connected here, so the notifier
    // keeps the Connecting it set itself until the test adds something else.
    platform::BehaviorSubject<ConnectionStatus> statuses;
    // Read anew by each connect that runs, so a test can hold the first and let a later one
    // through.
    bool holdConnects = false;
    bool holdDisconnects = false;
    // Also read at the time of the connect: a test can let one attempt fail, change this, and have
    // the next succeed. A held connect ignores it and takes the outcome offered to its gate.
    Outcome connectOutcome = platform::unit;
    Outcome disconnectOutcome = platform::unit;
    Outcome reconnectOutcome = platform::unit;

    // Profile ids in the order the connects ran, held ones included. Its size is therefore the
    // number of attempts that reached the repository.
    std::vector<QString> connects;
    // Only the connects that wait, oldest first: front() is the start that may be superseded,
    // back() the newest one.
    std::vector<std::shared_ptr<Gate>> heldConnects;
    std::vector<QString> reconnects;
    int disconnects = 0;
    std::vector<std::shared_ptr<Gate>> heldDisconnects;

    Task<Unit> setup() override {
        return [] () -> QCoro::Task<Outcome> { co_return platform::unit; };
    }
    Task<Unit> connect(ProfileEntity profile, bool) override {
        // The id is copied into the lambda because the profile parameter is gone once connect()
        // returns, while the body may run later.
        return [this, id = profile.id()]() -> QCoro::Task<Outcome> {
            connects.push_back(id);
            if (!holdConnects)
                co_return connectOutcome;
            // Shared by the list and the waiting coroutine, so the slot lives on for as long as
            // either of them needs it.
            auto gate = std::make_shared<Gate>();
            heldConnects.push_back(gate);
            co_return co_await gate->slot.wait();
        };
    }
    Task<Unit> reconnect(ProfileEntity profile, bool) override {
        return [this, id = profile.id()]() -> QCoro::Task<Outcome> {
            reconnects.push_back(id);
            co_return reconnectOutcome;
        };
    }
    Task<Unit> disconnect() override {
        return [this]() -> QCoro::Task<Outcome> {
            // Counted before the wait, so a test can see that a hanging disconnect was asked for.
            ++disconnects;
            if (!holdDisconnects)
                co_return disconnectOutcome;
            auto gate = std::make_shared<Gate>();
            heldDisconnects.push_back(gate);
            co_return co_await gate->slot.wait();
        };
    }
    Task<Unit> applyConfigOption(ProfileEntity) override {
        return []() -> QCoro::Task<Outcome> { co_return platform::unit; };
    }
    // The next listening fails and ends at once, as the core service's status does before its set-up.
    bool failNextListen = false;

    platform::Stream<ConnectionStatus> watchConnectionStatus() override {
        return platform::Stream<ConnectionStatus>([this](platform::Observer<ConnectionStatus> observer) {
            // The exchange puts the flag back to false, so just one listening fails. Listening
            // again afterwards reaches the real subject below, which is how a test plays the core
            // being set up later.
            if (std::exchange(failNextListen, false)) {
                observer.onError(platform::Error::of(std::logic_error("the core is not set up")));
                observer.onDone();
                // The stream has already ended, so there is nothing to cancel and an empty
                // subscription is enough.
                return platform::Subscription();
            }
            // A new listener gets the latest status at once if there is one, then those that
            // follow.
            return statuses.stream().listen(std::move(observer));
        });
    }
};

// Error dialogs: each returns at once and is kept.
class FakeDialogs final : public DialogNotifier {
public:
    QCoro::Task<void> showCustomAlertFromErr(Presentation error) override {
        alerts.push_back(std::move(error));
        co_return;
    }
    // Kept with the others; the action is declined.
    QCoro::Task<bool> showAlertWithAction(Presentation error, QString action) override {
        // Both kinds of dialog land in alerts, so alerts.size() counts every dialog shown, while
        // actions grows only for those that offered something. One dialog with an action gives one
        // entry in each list.
        alerts.push_back(std::move(error));
        actions.push_back(std::move(action));
        co_return false;
    }
    std::vector<Presentation> alerts;
    std::vector<QString> actions;
};

using testsupport::FakeWindowManager;

class RecordingHaptics final : public HapticFeedback {
public:
    QCoro::Task<void> impact(HapticImpact strength) override {
        impacts.push_back(strength);
        co_return;
    }
    std::vector<HapticImpact> impacts;
};

class RecordingReportClient final : public ErrorReportClient {
public:
    QCoro::Task<void> init(ErrorReportOptions) override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    // Set by the test to play the user's opt-in.
    bool isEnabled() const override { return enabled; }
    // Keeps the event even while enabled is false. An empty list then proves that the caller
    // checked isEnabled() itself and did not rely on the client to drop the event.
    void captureEvent(ReportEvent event, ReportHint) override { events.push_back(std::move(event)); }
    void addBreadcrumb(Breadcrumb) override {}
    bool enabled = false;
    std::vector<ReportEvent> events;
};

// Only what restoring asks of the core service: its status, which stays CoreStopped.
class IdleCore final : public CoreInterface {
public:
    QCoro::Task<QString> setup(AppDirectoriesEntity, bool, int) override { co_return QString(); }
};

// Downloads of a remote profile; each may put the configuration file in place.
class FakeProfileRepository final : public ProfileRepository {
public:
    explicit FakeProfileRepository(QString configFile) : configFile_(std::move(configFile)) {}

    // When false the download still succeeds but leaves no file, which separates "the download
    // worked" from "the configuration is there".
    bool writesConfig = true;
    std::vector<QString> downloads;

    Task<Unit> upsertRemote(QString url, UpsertRemoteOptions) override {
        return [this, url]() -> QCoro::Task<platform::Result<Unit, ProfileFailure>> {
            downloads.push_back(url);
            if (writesConfig) {
                // The file object lives only in this block, so it is closed and its content
                // written out before the task reports success and the caller looks for the file.
                QFile file(configFile_);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("{}");
            }
            co_return platform::unit;
        };
    }

    // The rest is not part of these tests. The throw comes from the call itself, before there is a
    // task, so an unexpected use shows up at once and is not hidden by an invented result.
    Task<Unit> init() override { throw std::logic_error("not used"); }
    platform::Stream<ProfileList> watchAll(ProfilesSort, SortMode) override { throw std::logic_error("not used"); }
    Task<std::optional<ProfileEntity>> getById(QString) override { throw std::logic_error("not used"); }
    Task<Unit> validateConfig(QString, QString, QString) override { throw std::logic_error("not used"); }
    Task<QString> addLocal(QString, std::optional<UserOverride>) override { throw std::logic_error("not used"); }
    Task<Unit> offlineUpdate(ProfileEntity, QString) override { throw std::logic_error("not used"); }
    Task<QString> getRawConfig(QString) override { throw std::logic_error("not used"); }
    Task<QString> generateConfig(QString) override { throw std::logic_error("not used"); }
    Task<Unit> setUserOverride(QString, UserOverride) override { throw std::logic_error("not used"); }
    Task<Unit> setAsActive(QString) override { throw std::logic_error("not used"); }
    Task<Unit> setPinned(QString, bool) override { throw std::logic_error("not used"); }
    Task<Unit> deleteById(QString, bool) override { throw std::logic_error("not used"); }

private:
    // One fixed path, whatever url is downloaded. The fixture resolves it for the id "remote", so
    // a remote profile in a test needs that id to find its file.
    QString configFile_;
};

// The notifier with its connect step reachable, for requests that no public entry makes in that state.
class ReachableNotifier final : public ConnectionNotifier {
public:
    using ConnectionNotifier::_connect;
};

// The name equals the id. A test that needs the same profile with other fields has to build its
// own entity.
inline ProfileEntity localProfile(const QString& id) {
    LocalProfileEntity local;
    local.id = id;
    local.active = true;
    local.name = id;
    return local;
}

inline ProfileEntity remoteProfile(const QString& id) {
    RemoteProfileEntity remote;
    remote.id = id;
    remote.active = true;
    remote.name = id;
    // Made from the id to be distinct for each profile. It is never fetched, because the fake
    // repository only notes it.
    remote.url = QStringLiteral("http://127.0.0.1:9/") + id;
    return remote;
}

// The notifier in the real container, with fakes for the repository, the dialogs, the window, haptics, error
// reporting and the core service, preferences in memory and a fake clock. The notifier is followed (built) for
// the whole test, as the screens keep it.
struct NotifierFixture {
    // coreReports false: no status until the test adds one; profilesKnown false: the active profile stays loading;
    // coreSetUp false: the first listening to the status fails, as before the core service's set-up.
    explicit NotifierFixture(QMap<QString, StoredValue> stored = {}, bool coreReports = true, bool profilesKnown = true,
                             bool coreSetUp = true)
        : store(std::make_shared<MemoryKeyValueStore>(std::move(stored)))
        , repository(std::make_shared<FakeConnectionRepository>(coreReports)) {
        // Must be set before the container is listened to below, since that is when the first
        // listening to the status takes place.
        repository->failNextListen = !coreSetUp;
        if (profilesKnown)
            activeProfile.add(std::nullopt);
        EXPECT_TRUE(dir.isValid());
        // The configuration files are opened for writing without making their directory, so it has
        // to exist before activate() or a download runs.
        EXPECT_TRUE(QDir().mkpath(resolver().directory()));
        profiles = std::make_shared<FakeProfileRepository>(resolver().file(QStringLiteral("remote")));
        // The overrides hold pointers to the fakes and to the clock, and some capture this, so the
        // fixture must stay where it was built.
        container = std::make_unique<platform::ProviderContainer>(
            std::vector<platform::Override>{
                platform::overrideWithValue(sharedPreferencesProvider,
                                            platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
                platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
                platform::overrideWithValue(profilePathResolverProvider, resolver()),
                platform::overrideWithValue(connectionRepositoryProvider,
                                            std::shared_ptr<ConnectionRepository>(repository)),
                platform::overrideWith(activeProfileProvider,
                                       [this](platform::Ref&) { return activeProfile.stream(); }),
                platform::overrideWith(translationsProvider,
                                       [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                           auto building = AppLocale(AppLocale::en).build();
                                           co_return co_await building;
                                       }),
                platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<FakeDialogs>(); }),
                platform::overrideWith(connectionNotifierProvider,
                                       [] { return std::make_unique<ReachableNotifier>(); }),
                platform::overrideWithValue(windowManagerProvider, std::shared_ptr<WindowManager>(window)),
                platform::overrideWithValue(hapticFeedbackProvider, std::shared_ptr<HapticFeedback>(haptics)),
                platform::overrideWithValue(errorReportClientProvider,
                                            std::shared_ptr<ErrorReportClient>(reports)),
                platform::overrideWithValue(profileRepositoryProvider,
                                            platform::AsyncValue<std::shared_ptr<ProfileRepository>>::data(profiles)),
                platform::overrideWith(korvaneCoreServiceProvider,
                                       [this](platform::Ref& ref) {
                                           return std::make_shared<KorvaneCoreService>(
                                               ref, std::make_unique<IdleCore>(), clock);
                                       }),
            },
            clock);
        // Listens before the notifier is built, because building it already logs the first status.
        // The listener hangs on the log root and not on the container, hence the filter by logger
        // name.
        logs = processLogRoot().listen([this](const LogRecord& record) {
            if (record.loggerName == QStringLiteral("app.ConnectionNotifier"))
                records.push_back(record);
        });
        // This builds the notifier and keeps it alive. The callback is empty because tests read
        // the state when they need it.
        follow = container->listen(connectionNotifierProvider, [](const State&) {});
        // Let the translations settle, so that connects do not wait for them.
        EXPECT_TRUE(testsupport::waitUntil([this] { return container->read(translationsProvider).hasValue(); }));
    }

    ProfilePathResolver resolver() const { return ProfilePathResolver(dir.path()); }

    // Puts the profile's configuration file in place and makes it the active profile.
    void activate(const ProfileEntity& profile, bool withConfig = true) {
        // Without the file the profile is active but has nothing to connect with, which is the
        // start of the missing configuration case.
        if (withConfig) {
            QFile file(resolver().file(profile.id()));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        // Comes after the file is written, so that anything reacting to the new profile finds its
        // configuration in place.
        activeProfile.add(profile);
    }

    // The cast holds because the override above makes a ReachableNotifier for this provider.
    ReachableNotifier& notifier() {
        return static_cast<ReachableNotifier&>(container->notifier(connectionNotifierProvider));
    }
    State state() { return container->read(connectionNotifierProvider); }
    // Loading and error both give nullopt, so comparing the result with a status fails in either
    // case and does not touch a value that is absent. Use state() to tell the two apart.
    std::optional<ConnectionStatus> status() {
        const State current = state();
        if (current.isLoading() || current.hasError())
            return std::nullopt;
        return current.value();
    }
    bool startedByUser() { return container->read(Preferences::startedByUser); }
    // Checks done without waiting: the write to the store in memory has to end within the call, so
    // the next line of a test already sees the new value.
    void setStartedByUser(bool value) {
        auto writing = container->notifier(Preferences::startedByUser).update(value);
        const auto probe = testsupport::probe(std::move(writing));
        EXPECT_TRUE(probe->done);
    }
    FakeDialogs& dialogs() { return static_cast<FakeDialogs&>(container->notifier(dialogNotifierProvider)); }

    // Runs the task to its end (everything here is driven by the fakes and the clock, not by time).
    template <typename T>
    std::shared_ptr<testsupport::TaskProbe<T>> run(QCoro::Task<T> task) {
        // The clock does not move in here. A task that waits for fake time or for a gate would not
        // end, so start those with a probe, advance or release, and wait afterwards.
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        // The probe keeps an exception and does not throw it. Rethrowing it here turns it into a
        // test failure with its text, and the caller still gets the probe.
        if (probe->exception) {
            try {
                std::rethrow_exception(probe->exception);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the task threw: " << error.what();
            } catch (...) {
                ADD_FAILURE() << "the task threw";
            }
        }
        return probe;
    }

    // The messages logged at `level`, in order.
    std::vector<QString> messages(const LoggingLevel& level) const {
        // Compares for the very same level, so a severe record is not among the warnings.
        std::vector<QString> result;
        for (const auto& record : records)
            if (record.level == level)
                result.push_back(record.message);
        return result;
    }
    bool logged(const QString& message) const {
        return std::any_of(records.begin(), records.end(), [&](const LogRecord& r) { return r.message == message; });
    }

    // Members are destroyed from the last to the first: follow and container go before the fakes,
    // the clock and the subjects they use, logs goes before the records it fills, and the
    // directory goes last. Keep this order when adding a member.
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store;
    std::shared_ptr<FakeConnectionRepository> repository;
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
    std::shared_ptr<RecordingReportClient> reports = std::make_shared<RecordingReportClient>();
    std::shared_ptr<FakeProfileRepository> profiles;
    // Stays without a value when profilesKnown is false, and the active profile then counts as
    // loading, which differs from a known nullopt meaning that there is none.
    platform::BehaviorSubject<std::optional<ProfileEntity>> activeProfile;
    std::vector<LogRecord> records;
    platform::Subscription logs;
    std::unique_ptr<platform::ProviderContainer> container;
    platform::Subscription follow;
};

} // namespace conntest
