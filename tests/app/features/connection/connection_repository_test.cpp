/*
 * Drives the connection repository through connect, reconnect, disconnect and applyConfigOption,
 * with a scripted core, scripted dialogs and an in-memory preference store around it. The fixture
 * wires these into a provider container; a test sets the fakes' fields, runs a repository task to
 * its end, then compares the result with the calls the fakes recorded. Service mode and consents
 * live in the shared store, so a change made during a connect shows up in the next option set that
 * is built. The table tests cover consents, the privileged service and status mapping, while the
 * two provider tests build their own containers around the real providers.
 */
#include "async/behavior_subject.h"
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/model/error_text.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/dialog_route.h"
#include "core/utils/clock_provider.h"
#include "disk_faults.h"
#include "fake_clock.h"
#include "features/connection/data/connection_repository.h"
#include "features/settings/data/config_options.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "task_probe.h"
#include "wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>

namespace {

using namespace Qt::StringLiterals;
using platform::Unit;
using platform::unit;

// The core as the repository sees it; every call answers at once as scripted.
class FakeCore final : public ConnectionCore {
public:
    // One recorded start or reload call, with the arguments exactly as the repository passed them.
    struct Start {
        QString path;
        QString name;
        bool disableMemoryLimit;
    };

    // Returns a callable, and the body runs only once that callable is invoked. The counter
    // therefore measures set-ups that were run, not tasks that were merely created; the other task
    // methods of this fake work the same way.
    Task<Unit> setup() override {
        return [this]() -> QCoro::Task<platform::Result<Unit, QString>> {
            // Counted before the scripted outcome is looked at, so a failed set-up counts too: one
            // failure followed by one success gives 2.
            ++setups;
            if (setupFailure)
                co_return std::unexpected(*setupFailure);
            co_return unit;
        };
    }
    // The outcome is picked in a fixed order: a waiting gate first, then a throw, then a scripted
    // refusal, then success. While a gate is queued, changeThrows and changeFailure have no effect
    // on the call that takes it.
    Task<Unit> changeOptions(SingboxConfigOption options) override {
        return [this, options]() -> QCoro::Task<platform::Result<Unit, QString>> {
            // Recorded before the outcome is decided, so changedOptions also lists sets that are
            // refused later. Tests read its size as the number of times options reached the core.
            changedOptions.push_back(options);
            // Held calls wait for their gate; each decides its own outcome.
            if (!changeGates.empty()) {
                // The local pointer keeps the route alive during the wait, since the queue gives
                // up its own reference on the next step.
                const auto gate = changeGates.front();
                // Removed before the wait starts, so that a second call made meanwhile takes the
                // next gate instead of this one. With gates {first, second}, the older call holds
                // first and the newer one holds second.
                changeGates.erase(changeGates.begin());
                auto opening = gate->closed();
                const auto outcome = co_await opening;
                // Only a gate completed with true accepts the options; false, or a route closed
                // with no result, is a refusal. The value has to be a bool, because any_cast
                // throws for another type.
                if (outcome && std::any_cast<bool>(*outcome))
                    co_return unit;
                co_return std::unexpected(u"options refused"_s);
            }
            // Models a core that fails with an exception instead of returning an error; the
            // repository has to turn both into a failure result.
            if (changeThrows)
                throw std::runtime_error("core unreachable");
            if (changeFailure)
                co_return std::unexpected(*changeFailure);
            co_return unit;
        };
    }
    Task<Unit, ConnectionFailure> start(QString path, QString name, bool disableMemoryLimit) override {
        return [this, path, name, disableMemoryLimit]() -> QCoro::Task<platform::Result<Unit, ConnectionFailure>> {
            // Recorded even when the start then fails, so starts.size() counts attempts rather
            // than successes.
            starts.push_back({path, name, disableMemoryLimit});
            if (startFailure)
                co_return std::unexpected(*startFailure);
            co_return unit;
        };
    }
    Task<Unit> reload(QString path, QString name, bool disableMemoryLimit) override {
        return [this, path, name, disableMemoryLimit]() -> QCoro::Task<platform::Result<Unit, QString>> {
            reloads.push_back({path, name, disableMemoryLimit});
            if (reloadFailure)
                co_return std::unexpected(*reloadFailure);
            co_return unit;
        };
    }
    Task<Unit> stop() override {
        return [this]() -> QCoro::Task<platform::Result<Unit, QString>> {
            ++stops;
            if (stopFailure)
                co_return std::unexpected(*stopFailure);
            co_return unit;
        };
    }
    platform::Stream<CoreStatus> watchStatus() override { return status.stream(); }

    bool tunnelService() const override { return hostTunnelService; }
    bool serviceReady() const override { return hostServiceReady; }
    // Readiness changes only on the path without an error: a failed install is counted but leaves
    // serviceReady() as it was.
    QCoro::Task<void> installAdminBgService() override {
        ++installs;
        if (installError)
            throw std::runtime_error(installError->toStdString());
        hostServiceReady = true;
        co_return;
    }
    // Fails on every call, so a test can tell whether the caller lets this error replace the one
    // it was already about to report.
    QCoro::Task<void> stopInterface() override {
        ++interfaceStops;
        throw std::runtime_error("stopping failed too");
        // Not reached, but its presence makes the function a coroutine. The exception is then
        // stored in the task and appears when the task is awaited, not at the call itself.
        co_return;
    }

    int setups = 0;
    std::optional<QString> setupFailure;
    std::vector<SingboxConfigOption> changedOptions;
    std::optional<QString> changeFailure;
    bool changeThrows = false;
    // One gate is used up per changeOptions call, oldest first; with the list empty, calls answer
    // immediately.
    std::vector<std::shared_ptr<DialogRoute>> changeGates;
    std::vector<Start> starts;
    std::optional<ConnectionFailure> startFailure;
    std::vector<Start> reloads;
    std::optional<QString> reloadFailure;
    int stops = 0;
    std::optional<QString> stopFailure;
    // Starts with a stopped status, and a new listener receives that value before any status added
    // later.
    platform::BehaviorSubject<CoreStatus> status{CoreStatus::stopped()};
    bool hostTunnelService = false;
    bool hostServiceReady = false;
    int installs = 0;
    std::optional<QString> installError;
    int interfaceStops = 0;
};

// The dialog service with scripted answers; it records what was asked.
class FakeDialogs final : public DialogNotifier {
public:
    QCoro::Task<bool> showWarpLicense() override {
        ++warpAsked;
        co_return warpAnswer;
    }
    QCoro::Task<bool> showPsiphonLicense() override {
        ++psiphonAsked;
        co_return psiphonAnswer;
    }
    QCoro::Task<VpnAdminBgDialogResult> showVpnAdminBgService() override {
        ++adminAsked;
        co_return adminAnswer;
    }
    // With cancelWaiting set, the operation is never started. That is how a test tells a wait that
    // was cancelled (no install counted) from an install that ran and failed.
    QCoro::Task<bool> runWhileVpnAdminWaiting(std::function<QCoro::Task<bool>()> op) override {
        ++waited;
        if (cancelWaiting)
            co_return false;
        // The operation is a by-value parameter, so its closure lives in this coroutine's frame
        // for as long as the task it produced is being awaited.
        auto running = op();
        co_return co_await running;
    }

    int warpAsked = 0;
    bool warpAnswer = true;
    int psiphonAsked = 0;
    bool psiphonAnswer = true;
    int adminAsked = 0;
    VpnAdminBgDialogResult adminAnswer = VpnAdminBgDialogResult::connectWithAdmin;
    int waited = 0;
    bool cancelWaiting = false;
};

// Keeps each toast's type and text in order of arrival and ignores the optional action.
class RepositoryMessenger final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        toasts.append({type, message});
    }
    QList<std::pair<NotificationType, QString>> toasts;
};

// The option set the fake builder hands out: VPN mode follows the stored service mode, as the real builder does.
struct OptionsScript {
    ChainStatus chainStatus = ChainStatus::off;
    QString extraSecurityMode = QStringLiteral("warp_auto");
    QString unblockerMode = QStringLiteral("warp_auto");
    bool fail = false;
};

// Without an admin argument the profile carries no user override at all, which differs from an
// override holding UserAdminPreference::unset; the admin table uses both forms. The name is
// derived from the id, so id "a" is named "profile a".
ProfileEntity profile(QString id, std::optional<UserAdminPreference> admin = std::nullopt) {
    LocalProfileEntity local;
    local.id = id;
    local.active = true;
    local.name = u"profile "_s + id;
    if (admin) {
        UserOverride userOverride;
        userOverride.adminPreference = *admin;
        local.userOverride = userOverride;
    }
    return local;
}

// Owns the fakes and the container built over them. The container holds raw pointers to members of
// this object, so those members have to outlive it. A derived fixture can choose another release
// through the constructor.
class ConnectionRepositoryTest : public ::testing::Test {
protected:
    explicit ConnectionRepositoryTest(Release release = Release::general) {
        EXPECT_TRUE(dir.isValid());
        messengerKey->attach(&messenger);
        // Overrides are given as values where the fake already exists, and as factories where the
        // object is created on first read. Members with initialisers are ready before this body
        // runs, so store, messengerKey and core can be used here.
        container = std::make_unique<platform::ProviderContainer>(
            std::vector{
                platform::overrideWithValue(sharedPreferencesProvider,
                                            platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
                platform::overrideWithValue(platformFoldersProvider,
                                            PlatformFolders{dir.path(), dir.path(), dir.path()}),
                platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
                platform::overrideWithValue(appScaffoldMessengerKeyProvider, messengerKey),
                platform::overrideWith(translationsProvider,
                                       [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                           // Fixed to English, because tests compare translated
                                           // toast text word for word.
                                           auto building = AppLocale(AppLocale::en).build();
                                           co_return co_await building;
                                       }),
                platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<FakeDialogs>(); }),
                platform::overrideWith(connectionRepositoryProvider,
                                       [this, release](platform::Ref& ref) -> std::shared_ptr<ConnectionRepository> {
                                           // Built when the provider is read, with the fixture's
                                           // own core. Script changes still take effect
                                           // afterwards, since the builder looks at the script
                                           // each time options are built.
                                           return std::make_shared<ConnectionRepositoryImpl>(
                                               ref, core, optionsBuilder(ref), ProfilePathResolver(dir.path()),
                                               release);
                                       }),
            },
            clock);
    }

    ConnectionRepositoryImpl::OptionsBuilder optionsBuilder(platform::Ref& ref) {
        // The returned builder outlives this call, so it captures its own copy of the handle
        // instead of the reference parameter.
        platform::Ref handle = ref;
        return [this, handle](const QString&) -> platform::Result<SingboxConfigOption, ConfigOptionFailure> {
            if (script.fail)
                return std::unexpected(ConfigOptionFailure::unexpected(
                    platform::Error(std::make_exception_ptr(std::runtime_error("bad override")), {})));
            SingboxConfigOption options;
            // Read from the stored setting on every build. After the repository switches the mode
            // from tun to systemProxy, the next set therefore has enableTun false without the test
            // touching the script.
            options.enableTun = handle.read(ConfigOptions::serviceMode) == ServiceMode::tun;
            options.chainStatus = script.chainStatus;
            options.extraSecurity.mode = script.extraSecurityMode;
            options.unblocker.mode = script.unblockerMode;
            return options;
        };
    }

    std::shared_ptr<ConnectionRepository> repository() { return container->read(connectionRepositoryProvider); }
    // The cast relies on the dialogNotifierProvider override, which creates a FakeDialogs; it
    // would be invalid in a container without that override.
    FakeDialogs& dialogs() { return static_cast<FakeDialogs&>(container->notifier(dialogNotifierProvider)); }

    // Runs one of the repository's tasks to its end.
    platform::Result<Unit, ConnectionFailure> run(const ConnectionRepository::Task<Unit>& task) {
        auto probe = testsupport::probe(task());
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        if (probe->exception)
            std::rethrow_exception(probe->exception);
        return *probe->value;
    }

    static void await(QCoro::Task<void> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    }
    // Waits for the update to finish, so a connect that follows builds its options from the new
    // mode.
    void storeServiceMode(ServiceMode mode) { await(container->notifier(ConfigOptions::serviceMode).update(mode)); }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    RepositoryMessenger messenger;
    std::shared_ptr<AppScaffoldMessengerKey> messengerKey = std::make_shared<AppScaffoldMessengerKey>();
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    OptionsScript script;
    // Declared last and so destroyed first, while the clock, messenger, core and script that its
    // providers refer to still exist. Moving it above them would break that order.
    std::unique_ptr<platform::ProviderContainer> container;
};

// The text an unexpected failure holds; empty for any other failure.
QString heldText(const ConnectionFailure& failure) {
    if (const auto* unexpected = std::get_if<UnexpectedConnectionFailure>(&failure.value()))
        return errorText(unexpected->error);
    return {};
}

// --- Set-up, start, reload, stop ---

TEST_F(ConnectionRepositoryTest, setsTheCoreUpOnceAcrossTwoConnects) {
    const auto repo = repository();
    EXPECT_TRUE(run(repo->connect(profile(u"a"_s), true)));
    EXPECT_TRUE(run(repo->connect(profile(u"b"_s), false)));

    EXPECT_EQ(core->setups, 1);
    ASSERT_EQ(core->starts.size(), 2u);
    EXPECT_EQ(core->starts[0].path, ProfilePathResolver(dir.path()).file(u"a"_s));
    EXPECT_EQ(core->starts[0].name, u"profile a"_s);
    EXPECT_TRUE(core->starts[0].disableMemoryLimit);
    EXPECT_FALSE(core->starts[1].disableMemoryLimit);
    EXPECT_EQ(core->changedOptions.size(), 2u);
}

// Fixes the order set-up, options, start: when the first step fails, neither of the others is
// reached. Only a successful set-up is remembered, so the second connect raises the count to 2.
TEST_F(ConnectionRepositoryTest, aFailedSetupIsTriedAgainByTheNextConnect) {
    const auto repo = repository();
    core->setupFailure = u"no core here"_s;
    const auto failed = run(repo->connect(profile(u"a"_s), true));
    ASSERT_FALSE(failed);
    EXPECT_EQ(heldText(failed.error()), u"no core here"_s);
    EXPECT_TRUE(core->changedOptions.empty());
    EXPECT_TRUE(core->starts.empty());

    core->setupFailure.reset();
    EXPECT_TRUE(run(repo->connect(profile(u"a"_s), true)));
    EXPECT_EQ(core->setups, 2);
    EXPECT_EQ(core->starts.size(), 1u);
}

// The failure kind from the core comes back unchanged; it is not wrapped in the unexpected failure
// used for plain text errors.
TEST_F(ConnectionRepositoryTest, aFailedStartIsTheConnectsOwnFailure) {
    core->startFailure = ConnectionFailure(MissingVpnPermission(u"approve the extension"_s));
    const auto result = run(repository()->connect(profile(u"a"_s), true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ConnectionFailure(MissingVpnPermission(u"approve the extension"_s)));
}

// The profiles folder takes a probe write on the first connect of the run, not on every one; a failed connect
// checks it again and names its refusal.
TEST_F(ConnectionRepositoryTest, theProfilesFolderIsCheckedOnceAndAgainWhenAConnectFails) {
    // The profiles directory sits on its own small file system, so it can be made read-only
    // without affecting the rest of the temporary folder.
    testsupport::SmallTmpfs disk(ProfilePathResolver(dir.path()).directory(), 256);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto repo = repository();
    ASSERT_TRUE(run(repo->connect(profile(u"a"_s), true)));
    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_TRUE(run(repo->connect(profile(u"a"_s), true))) << "a connect that works writes no probe";

    core->startFailure = ConnectionFailure(MissingVpnPermission(u"approve the extension"_s));
    const auto failed = run(repo->connect(profile(u"a"_s), true));
    ASSERT_FALSE(failed);
    // The core reported a missing permission, yet the result names the disk error: after a failed
    // connect the folder is probed again, and its refusal takes precedence.
    EXPECT_TRUE(heldText(failed.error()).contains(u"Read-only file system"_s)) << heldText(failed.error()).toStdString();
    core->startFailure.reset();
    const auto refused = run(repo->connect(profile(u"a"_s), true));
    ASSERT_FALSE(refused) << "the folder is checked until it takes writes again";
    // Connects one, two and three reached the core, the third being the scripted start failure.
    // The fourth was turned away by the folder check before any start, so the count stays at 3.
    EXPECT_EQ(core->starts.size(), 3u);
}

// Options are built before the core is touched. A build error therefore leaves the running
// connection as it was: the single changed set comes from the first connect, and nothing is
// reloaded or stopped.
TEST_F(ConnectionRepositoryTest, reconnectWithAFailingOptionBuildLeavesTheCoreAlone) {
    const auto repo = repository();
    ASSERT_TRUE(run(repo->connect(profile(u"a"_s), true)));
    const auto applied = repo->lastAppliedOptions();

    script.fail = true;
    const auto result = run(repo->reconnect(profile(u"b"_s), true));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<InvalidConfigOption>());
    EXPECT_TRUE(core->reloads.empty());
    EXPECT_EQ(core->changedOptions.size(), 1u);
    EXPECT_EQ(core->stops, 0);
    EXPECT_EQ(repo->lastAppliedOptions(), applied);
}

// Reconnect works on a core that is taken to be set up already, so it goes to reload without
// calling setup, even on a new repository.
TEST_F(ConnectionRepositoryTest, reconnectReloadsWithTheProfileWithoutSettingUpAgain) {
    const auto repo = repository();
    EXPECT_TRUE(run(repo->reconnect(profile(u"b"_s), false)));
    EXPECT_EQ(core->setups, 0);
    ASSERT_EQ(core->reloads.size(), 1u);
    EXPECT_EQ(core->reloads[0].path, ProfilePathResolver(dir.path()).file(u"b"_s));
    EXPECT_EQ(core->reloads[0].name, u"profile b"_s);

    core->reloadFailure = u"reload refused"_s;
    const auto failed = run(repo->reconnect(profile(u"b"_s), false));
    ASSERT_FALSE(failed);
    EXPECT_EQ(heldText(failed.error()), u"reload refused"_s);
}

TEST_F(ConnectionRepositoryTest, aFailedStopIsAnUnexpectedFailureWithTheCoresText) {
    const auto repo = repository();
    EXPECT_TRUE(run(repo->disconnect()));
    core->stopFailure = u"still running"_s;
    const auto failed = run(repo->disconnect());
    ASSERT_FALSE(failed);
    EXPECT_EQ(heldText(failed.error()), u"still running"_s);
    EXPECT_EQ(core->stops, 2);
}

// --- Options and consents ---

TEST_F(ConnectionRepositoryTest, optionsTheCoreRefusesAreNotKeptAsApplied) {
    const auto repo = repository();
    // Nothing accepted yet: nothing stays applied.
    core->changeFailure = u"options refused"_s;
    auto failed = run(repo->applyConfigOption(profile(u"a"_s)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(heldText(failed.error()), u"options refused"_s);
    EXPECT_FALSE(repo->lastAppliedOptions());

    core->changeFailure.reset();
    ASSERT_TRUE(run(repo->applyConfigOption(profile(u"a"_s))));
    const auto accepted = repo->lastAppliedOptions();
    ASSERT_TRUE(accepted);

    // A refused or failed change leaves the set the core really runs.
    script.chainStatus = ChainStatus::unblocker;
    core->changeFailure = u"options refused"_s;
    EXPECT_FALSE(run(repo->applyConfigOption(profile(u"a"_s))));
    EXPECT_EQ(repo->lastAppliedOptions(), accepted);

    core->changeFailure.reset();
    core->changeThrows = true;
    failed = run(repo->applyConfigOption(profile(u"a"_s)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(heldText(failed.error()), u"core unreachable"_s);
    EXPECT_EQ(repo->lastAppliedOptions(), accepted);
}

// A refusal that arrives after a later apply was accepted leaves the later set in place.
TEST_F(ConnectionRepositoryTest, aLateRefusalKeepsTheSetOfALaterApply) {
    const auto repo = repository();
    const auto first = std::make_shared<DialogRoute>();
    const auto second = std::make_shared<DialogRoute>();
    core->changeGates = {first, second};

    // The options are built before the call stops at its gate, so this one carries chain status
    // off; the script change below reaches only the newer call.
    const auto older = testsupport::probe(repo->applyConfigOption(profile(u"a"_s))());
    script.chainStatus = ChainStatus::extraSecurity;
    script.extraSecurityMode = u"profile"_s;
    const auto newer = testsupport::probe(repo->applyConfigOption(profile(u"a"_s))());
    second->complete(std::any(true));
    // Checked without waiting, because completing the gate resumes the held call directly.
    ASSERT_TRUE(newer->done);
    first->complete(std::any(false));
    ASSERT_TRUE(older->done);

    EXPECT_FALSE(*older->value);
    ASSERT_TRUE(repo->lastAppliedOptions());
    EXPECT_EQ(repo->lastAppliedOptions()->chainStatus, ChainStatus::extraSecurity);
}

// One row: the chain and hop modes, whether the warp consent is already stored, the scripted
// answers, and then the expected questions, failure and stored consents. An answer matters only if
// its question is asked.
struct ConsentCase {
    const char* name;
    ChainStatus chainStatus;
    const char* extraSecurityMode;
    const char* unblockerMode;
    bool warpGiven;
    bool warpAnswer;
    bool psiphonAnswer;
    int warpAsked;
    int psiphonAsked;
    std::optional<ConnectionFailure> failure;
    bool warpGivenAfter;
    bool psiphonGivenAfter;
};

class ConsentTest : public ConnectionRepositoryTest, public ::testing::WithParamInterface<ConsentCase> {};

// Consent is settled before options go to the core, so a refusal leaves changedOptions empty and
// nothing marked as applied.
TEST_P(ConsentTest, asksOnlyForTheServicesAHopUses) {
    const ConsentCase& c = GetParam();
    script.chainStatus = c.chainStatus;
    script.extraSecurityMode = QString::fromLatin1(c.extraSecurityMode);
    script.unblockerMode = QString::fromLatin1(c.unblockerMode);
    if (c.warpGiven)
        await(container->notifier(Preferences::warpConsentGiven).update(true));
    // Set on the notifier inside the container, the same object the repository asks, so the
    // answers must be in place before the apply below runs.
    dialogs().warpAnswer = c.warpAnswer;
    dialogs().psiphonAnswer = c.psiphonAnswer;
    const auto repo = repository();

    const auto result = run(repo->applyConfigOption(profile(u"a"_s)));

    EXPECT_EQ(dialogs().warpAsked, c.warpAsked);
    EXPECT_EQ(dialogs().psiphonAsked, c.psiphonAsked);
    if (c.failure) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), *c.failure);
        // Refused before anything reached the core.
        EXPECT_TRUE(core->changedOptions.empty());
        EXPECT_FALSE(repo->lastAppliedOptions());
    } else {
        EXPECT_TRUE(result);
        EXPECT_EQ(core->changedOptions.size(), 1u);
    }
    // A yes is stored and a no is not, so a refused service is asked about again next time. A
    // consent given earlier stays stored even if the other service is then refused.
    EXPECT_EQ(container->read(Preferences::warpConsentGiven), c.warpGivenAfter);
    EXPECT_EQ(container->read(Preferences::psiphonConsentGiven), c.psiphonGivenAfter);
}

// In bothHopsWarp two hops share one service, so there is one question, not two. In warpRefused
// the warp refusal ends the matter: psiphonAsked stays 0 although its answer would be yes. In
// warpAlreadyGiven the scripted warp no is never used; psiphon is asked once and its refusal is
// the failure. With the chain off, the modes are ignored.
INSTANTIATE_TEST_SUITE_P(
    Consents, ConsentTest,
    ::testing::Values(
        ConsentCase{"chainOff", ChainStatus::off, "warp_auto", "psiphon", false, false, false, 0, 0, {}, false, false},
        ConsentCase{"bothHopsWarp", ChainStatus::unblocker, "warp_auto", "warp_masque", false, true, false, 1, 0, {},
                    true, false},
        ConsentCase{"warpThenPsiphon", ChainStatus::extraSecurity, "warp", "psiphon", false, true, true, 1, 1, {}, true,
                    true},
        ConsentCase{"warpRefused", ChainStatus::unblocker, "warp_auto", "psiphon", false, false, true, 1, 0,
                    ConnectionFailure(MissingWarpLicense()), false, false},
        ConsentCase{"warpAlreadyGiven", ChainStatus::unblocker, "warp_auto", "psiphon", true, false, false, 0, 1,
                    ConnectionFailure(MissingPsiphonLicense()), true, false},
        ConsentCase{"profileHops", ChainStatus::unblocker, "profile", "profile", false, false, false, 0, 0, {}, false,
                    false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- The privileged tunnel service ---

struct AdminCase {
    const char* name;
    bool tunnelService;
    bool serviceReady;
    ServiceMode serviceMode;
    std::optional<UserAdminPreference> preference;
    VpnAdminBgDialogResult answer;
    std::optional<const char*> installError;
    bool cancelWaiting;
    int asked;
    int installs;
    // none: connected; else the failure's kind and, for unexpected failures, its text
    std::optional<const char*> failure;
    ServiceMode serviceModeAfter;
};

class AdminServiceTest : public ConnectionRepositoryTest, public ::testing::WithParamInterface<AdminCase> {};

// Also fills the answer column in rows that expect no prompt, where it has no effect.
constexpr auto ask = VpnAdminBgDialogResult::connectWithAdmin;
// Serves both as the scripted install error and as the expected failure text, which shows that
// this message reaches the caller unaltered.
constexpr auto notReady = "The VPN service was installed but is not ready yet. Try connecting again.";

TEST_P(AdminServiceTest, preparesThePrivilegedServiceOnlyWhenVpnModeNeedsIt) {
    const AdminCase& c = GetParam();
    core->hostTunnelService = c.tunnelService;
    core->hostServiceReady = c.serviceReady;
    if (c.installError)
        core->installError = QString::fromUtf8(*c.installError);
    dialogs().adminAnswer = c.answer;
    dialogs().cancelWaiting = c.cancelWaiting;
    storeServiceMode(c.serviceMode);

    const auto result = run(repository()->connect(profile(u"a"_s, c.preference), true));

    EXPECT_EQ(dialogs().adminAsked, c.asked);
    EXPECT_EQ(core->installs, c.installs);
    EXPECT_EQ(container->read(ConfigOptions::serviceMode), c.serviceModeAfter);
    if (!c.failure) {
        EXPECT_TRUE(result);
        EXPECT_EQ(core->starts.size(), 1u);
        return;
    }
    ASSERT_FALSE(result);
    EXPECT_TRUE(core->starts.empty());
    // The literal "MissingPrivilege" is a marker for the failure kind, not a text to compare;
    // other strings are matched against the text held by an unexpected failure.
    if (QString::fromUtf8(*c.failure) == u"MissingPrivilege"_s)
        EXPECT_EQ(result.error(), ConnectionFailure(MissingPrivilege()));
    else
        EXPECT_EQ(heldText(result.error()), QString::fromUtf8(*c.failure));
}

// The prompt appears only in tun mode, on a host with a tunnel service that is not ready, and when
// the profile states no preference. preferAdmin skips the question but still installs, giving 0
// and 1. An install error that speaks of cancelling or denial, in whatever letter case, becomes
// MissingPrivilege. In waitCancelled the user agreed but the operation never ran, giving 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    AdminService, AdminServiceTest,
    ::testing::Values(
        AdminCase{"proxyMode", true, false, ServiceMode::proxy, {}, ask, {}, false, 0, 0, {}, ServiceMode::proxy},
        AdminCase{"systemProxyMode", true, false, ServiceMode::systemProxy, UserAdminPreference::preferAdmin, ask, {},
                  false, 0, 0, {}, ServiceMode::systemProxy},
        AdminCase{"serviceReady", true, true, ServiceMode::tun, {}, ask, {}, false, 0, 0, {}, ServiceMode::tun},
        AdminCase{"noTunnelService", false, false, ServiceMode::tun, {}, ask, {}, false, 0, 0, {}, ServiceMode::tun},
        AdminCase{"askedAndInstalled", true, false, ServiceMode::tun, {}, ask, {}, false, 1, 1, {}, ServiceMode::tun},
        AdminCase{"declined", true, false, ServiceMode::tun, UserAdminPreference::unset,
                  VpnAdminBgDialogResult::cancel, {}, false, 1, 0, "MissingPrivilege", ServiceMode::tun},
        AdminCase{"preferAdminInstallsWithoutAsking", true, false, ServiceMode::tun, UserAdminPreference::preferAdmin,
                  ask, {}, false, 0, 1, {}, ServiceMode::tun},
        AdminCase{"cancelInAnyCase", true, false, ServiceMode::tun, {}, ask, "User CANCELLED the prompt", false, 1, 1,
                  "MissingPrivilege", ServiceMode::tun},
        AdminCase{"permissionDenied", true, false, ServiceMode::tun, {}, ask, "Authorization Denied", false, 1, 1,
                  "MissingPrivilege", ServiceMode::tun},
        AdminCase{"notReadyAfterInstall", true, false, ServiceMode::tun, {}, ask, notReady, false, 1, 1, notReady,
                  ServiceMode::tun},
        AdminCase{"waitCancelled", true, false, ServiceMode::tun, {}, ask, {}, true, 1, 0, "MissingPrivilege",
                  ServiceMode::tun}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The default dialog answer agrees to the install, which brings the connect as far as the wait
// that is then cancelled. The interface stop throws, yet the result is still MissingPrivilege.
TEST_F(ConnectionRepositoryTest, aCancelledWaitStopsTheCoreInterface) {
    core->hostTunnelService = true;
    dialogs().cancelWaiting = true;
    storeServiceMode(ServiceMode::tun);
    // The stop's own failure is ignored.
    const auto result = run(repository()->connect(profile(u"a"_s), true));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ConnectionFailure(MissingPrivilege()));
    EXPECT_EQ(core->interfaceStops, 1);
}

// The first set, with enableTun true, has already gone to the core when the prompt is answered.
// The switch stores the new mode, builds again and sends a second set with enableTun false, and
// only then comes the single start.
TEST_F(ConnectionRepositoryTest, switchingToSystemProxyStartsWithTheSwitchedOptions) {
    core->hostTunnelService = true;
    dialogs().adminAnswer = VpnAdminBgDialogResult::switchToSystemProxy;
    storeServiceMode(ServiceMode::tun);
    const auto repo = repository();

    EXPECT_TRUE(run(repo->connect(profile(u"a"_s), true)));

    EXPECT_EQ(container->read(ConfigOptions::serviceMode), ServiceMode::systemProxy);
    ASSERT_EQ(core->changedOptions.size(), 2u);
    EXPECT_TRUE(core->changedOptions[0].enableTun);
    EXPECT_FALSE(core->changedOptions[1].enableTun);
    EXPECT_FALSE(repo->lastAppliedOptions()->enableTun);
    EXPECT_EQ(core->installs, 0);
    EXPECT_EQ(core->starts.size(), 1u);
    ASSERT_EQ(messenger.toasts.size(), 1);
    EXPECT_EQ(messenger.toasts[0].first, NotificationType::info);
    EXPECT_EQ(messenger.toasts[0].second, u"Switched to system proxy mode. You can change it in Settings."_s);
}

// A profile that prefers no administrator never prompts for one: it connects in system proxy mode.
TEST_F(ConnectionRepositoryTest, preferNoAdminSwitchesToSystemProxyWithoutAnyPrompt) {
    // Same host state as in the askedAndInstalled row, so the profile's preference alone accounts
    // for the missing prompt, wait and install.
    core->hostTunnelService = true;
    storeServiceMode(ServiceMode::tun);

    EXPECT_TRUE(run(repository()->connect(profile(u"a"_s, UserAdminPreference::preferNoAdmin), true)));

    EXPECT_EQ(dialogs().adminAsked, 0);
    EXPECT_EQ(dialogs().waited, 0);
    EXPECT_EQ(core->installs, 0);
    EXPECT_EQ(container->read(ConfigOptions::serviceMode), ServiceMode::systemProxy);
    ASSERT_EQ(core->changedOptions.size(), 2u);
    EXPECT_FALSE(core->changedOptions[1].enableTun);
    EXPECT_EQ(core->starts.size(), 1u);
}

class AppStoreBuildTest : public ConnectionRepositoryTest {
protected:
    // The release goes to the repository through the base constructor, the only difference from
    // the general fixture.
    AppStoreBuildTest() : ConnectionRepositoryTest(Release::appStore) {}
};

// These conditions give one prompt and one install in the general release. Here both stay at 0 and
// the connect still succeeds.
TEST_F(AppStoreBuildTest, neverPreparesThePrivilegedService) {
    core->hostTunnelService = true;
    storeServiceMode(ServiceMode::tun);
    EXPECT_TRUE(run(repository()->connect(profile(u"a"_s), true)));
    EXPECT_EQ(dialogs().adminAsked, 0);
    EXPECT_EQ(core->installs, 0);
}

// --- The provider ---

TEST(ConnectionRepositoryProviderTest, buildsAFreshRepositoryWhenAPartChanges) {
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    platform::ProviderContainer container(
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(
                                            std::make_shared<MemoryKeyValueStore>())),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
        },
        clock);
    const auto first = container.read(connectionRepositoryProvider);
    // isSetUp() is reached through the implementation type, so the cast also confirms which class
    // the provider builds.
    const auto* impl = dynamic_cast<const ConnectionRepositoryImpl*>(first.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_FALSE(impl->isSetUp());
    EXPECT_FALSE(first->lastAppliedOptions());
    // The built-in host offers no privileged tunnel service.
    EXPECT_FALSE(container.read(connectionCoreProvider)->tunnelService());

    // Marks the first repository, so that finding no options on the second proves state is not
    // carried over.
    first->setLastAppliedOptions(SingboxConfigOption());
    // Only the core is invalidated; the repository is rebuilt because it depends on it. Holding on
    // to first also keeps its address in use, so the inequality below cannot fail through address
    // reuse.
    container.invalidate(connectionCoreProvider);
    const auto second = container.read(connectionRepositoryProvider);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->lastAppliedOptions());
}

TEST(ConnectionCoreProvider, aRunWithoutCoreServiceFailsTheCoreInsteadOfCallingThroughNothing) {
    testsupport::FakeClock clock;
    platform::ProviderContainer container(
        {platform::overrideWithValue(korvaneCoreServiceProvider, std::shared_ptr<KorvaneCoreService>())}, clock);
    // The error appears as soon as the provider is read with a null service, before a core exists
    // that could be called.
    EXPECT_THROW(container.read(connectionCoreProvider), CoreServiceMissing);
}

// --- Status ---

struct RepositoryStatusCase {
    const char* name;
    CoreStatus core;
    ConnectionStatus connection;
};

class StatusMappingTest : public ConnectionRepositoryTest,
                          public ::testing::WithParamInterface<RepositoryStatusCase> {};

// The listener first receives the subject's current stopped status, then the one added here, which
// makes two entries. The stopped row also expects two, so an equal status in a row is passed on
// and not merged.
TEST_P(StatusMappingTest, followsTheCoresStatus) {
    std::vector<ConnectionStatus> seen;
    const auto subscription =
        repository()->watchConnectionStatus().listen([&](const ConnectionStatus& status) { seen.push_back(status); });
    core->status.add(GetParam().core);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], ConnectionStatus(Disconnected{}));
    EXPECT_EQ(seen[1], GetParam().connection);
}

// A stop with an alert carries a failure: the alert picks the kind and the message is kept. For
// example, requestVPNPermission with "allow the VPN" becomes Disconnected holding
// MissingVpnPermission with that text, while a plain stop holds no failure.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusMappingTest,
    ::testing::Values(
        RepositoryStatusCase{"stopped", CoreStatus::stopped(), Disconnected{}},
        RepositoryStatusCase{"stoppedForVpnPermission",
                             CoreStatus::stopped(CoreAlert::requestVPNPermission, QStringLiteral("allow the VPN")),
                             Disconnected{ConnectionFailure(MissingVpnPermission(QStringLiteral("allow the VPN")))}},
        RepositoryStatusCase{"stoppedForEmptyConfig",
                             CoreStatus::stopped(CoreAlert::emptyConfiguration, QStringLiteral("empty")),
                             Disconnected{ConnectionFailure(InvalidConfig(QStringLiteral("empty")))}},
        RepositoryStatusCase{"starting", CoreStatus::starting(), Connecting{}},
        RepositoryStatusCase{"started", CoreStatus::started(), Connected{}},
        RepositoryStatusCase{"waiting", CoreStatus::waiting(), Waiting{}},
        RepositoryStatusCase{"noAvailableProxies", CoreStatus::noAvailableProxies(), NoAvailableProxies{}},
        RepositoryStatusCase{"stopping", CoreStatus::stopping(), Disconnecting{}},
        RepositoryStatusCase{"hotReloading", CoreStatus::hotReloading(), HotReloading{}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
