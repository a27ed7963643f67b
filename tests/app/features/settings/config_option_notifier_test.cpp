/*
 * Drives the option notifier with a fake connection, clipboard and file dialogs: re-applying
 * changed options to a running connection, exporting and importing them as JSON, and resetting
 * them. NotifierFixture overrides the providers and waits for the notifier's first value; tests
 * then write options through the container and look at the fake's recorded calls, the repository's
 * last applied options, the clipboard and the toasts. Time runs on two tracks: delays follow
 * options.clock and pass when a test advances it, while coroutines and thread results need the
 * event loop, which waitUntil and settle turn.
 */
#include "core/utils/json_reading_async.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/notifier/config_option/config_option_notifier.h"
#include "notifier_test_support.h"
#include "options_test_support.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"
#include "held_thread_pool.h"
#include "stored_text.h"
#include "task_probe.h"
#include "wait.h"

#include <QFile>

namespace {

using testsupport::storedText;

using namespace std::chrono_literals;
using optionstest::attached;
using optionstest::OptionsFixture;
using optionstest::RecordingMessenger;
using C = ConfigOptions;

// A connection that records the calls it gets; it starts disconnected. Its toggle turns a running connection to Disconnecting (the test
// says when the core reports it off) and an idle one to Connected; connecting and reconnecting hand the current
// options to the repository, as the real connection does.
class FakeConnection final : public ConnectionNotifier {
public:
    QCoro::Task<ConnectionStatus> build(platform::Ref) override { co_return Disconnected{}; }

    QCoro::Task<void> toggleConnection() override {
        calls.append(QStringLiteral("toggle"));
        const auto current = state();
        // The branch to Disconnecting leaves the applied options alone; only the connecting branch
        // hands them over. A test that finds new options applied after a switch of mode therefore
        // knows that the second toggle ran.
        if (current.valueOrNull() && current.valueOrNull()->isRunning()) {
            setState(State::data(Disconnecting{}));
            co_return;
        }
        handOptions();
        // The options are handed over before this check, so a declined attempt still counts as the
        // last applied set. The state goes back to Disconnected, this time carrying the
        // MissingPrivilege failure, which a plain disconnect lacks.
        if (declineTun && ref().read(ConfigOptions::singboxConfigOptions).enableTun) {
            setState(State::data(Disconnected{ConnectionFailure(MissingPrivilege())}));
            co_return;
        }
        setState(State::data(Connected{}));
    }

    QCoro::Task<void> reconnect(std::optional<ProfileEntity>) override {
        calls.append(QStringLiteral("reconnect"));
        handOptions();
        co_return;
    }

    // Reads the options at the moment of the call, so the repository holds what was current then,
    // not what a test writes afterwards.
    void handOptions() {
        ref().read(connectionRepositoryProvider)->setLastAppliedOptions(ref().read(ConfigOptions::singboxConfigOptions));
    }
    void set(ConnectionStatus status) { setState(State::data(std::move(status))); }

    QStringList calls;
    // VPN mode fails to connect, as when the administrator declines the privileged service.
    bool declineTun = false;
};

class FakeClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override { co_return content; }
    QCoro::Task<void> setText(QString value) override {
        // Thrown before content is touched, so a refused copy leaves the earlier text in place.
        // Without a value, content plays an empty clipboard.
        if (refuse)
            throw platform::ClipboardRefusedError("too large");
        content = std::move(value);
        co_return;
    }

    std::optional<QString> content;
    bool refuse = false;
};

class FakeFileDialogs final : public platform::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(platform::SaveFileRequest request) override {
        saveRequests.append(request.suggestedName);
        co_return savePath;
    }
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override { co_return openPaths; }

    // No path and an empty list are the defaults, and both mean that the user cancelled the
    // dialog.
    std::optional<QString> savePath;
    QStringList openPaths;
    QStringList saveRequests;
};

// The options with a fake connection, clipboard and dialogs; the notifier is followed as the connection's view does.
struct NotifierFixture {
    explicit NotifierFixture(QMap<QString, StoredValue> stored = {})
        : clipboard(std::make_shared<FakeClipboard>())
        , dialogs(std::make_shared<FakeFileDialogs>())
        , options(std::move(stored),
                  {
                      platform::overrideWith(connectionNotifierProvider, [] { return std::make_unique<FakeConnection>(); }),
                      platform::overrideWithValue(activeProfileProvider,
                                                  platform::AsyncValue<std::optional<ProfileEntity>>::data(std::nullopt)),
                      platform::overrideWithValue(platform::clipboardProvider,
                                                  std::shared_ptr<platform::Clipboard>(clipboard)),
                      platform::overrideWithValue(platform::fileDialogsProvider,
                                                  std::shared_ptr<platform::FileDialogs>(dialogs)),
                      platform::overrideWithValue(appScaffoldMessengerKeyProvider, attached(messenger)),
                  }) {
        // Listening builds the notifier, and its first value arrives asynchronously. Waiting for
        // it here means that no test writes an option before the notifier is there to see the
        // change.
        auto& c = *options.container;
        follow = c.listen(configOptionNotifierProvider, [](const auto&) {});
        EXPECT_TRUE(testsupport::waitUntil([&] { return c.read(configOptionNotifierProvider).hasValue(); }));
    }

    platform::ProviderContainer& container() { return *options.container; }
    FakeConnection& connection() { return static_cast<FakeConnection&>(container().notifier(connectionNotifierProvider)); }
    ConfigOptionNotifier& notifier() { return container().notifier(configOptionNotifierProvider); }
    // As if the connection had started with the current options.
    void connectedWithCurrentOptions() {
        // Both halves are needed: the state says that a connection runs, the hand-over says with
        // which options. A test that then changes one option leaves exactly that difference
        // between current and applied.
        connection().set(Connected{});
        connection().handOptions();
    }
    // Turns the event loop until the task ends, then gives its outcome as a direct co_await would:
    // an exception is thrown again here, a value is returned, and for void there is nothing to
    // unpack.
    template <typename T> T run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        if (probe->exception)
            std::rethrow_exception(probe->exception);
        if constexpr (!std::is_void_v<T>)
            return *probe->value;
    }
    void write(QCoro::Task<void> task) { OptionsFixture::run(std::move(task)); }
    // Lets detached work (the re-apply) reach its next wait.
    static void settle() { QCoreApplication::processEvents(); }

    // The one toast shown, or none.
    std::optional<std::pair<NotificationType, QString>> toast() {
        // Detached work may still have to show its message, hence the settling first. takeLast
        // empties the list, so a test can ask after each step and see only what that step showed;
        // two toasts from one step fail.
        settle();
        EXPECT_LE(messenger.toasts.size(), 1);
        return messenger.toasts.isEmpty() ? std::nullopt : std::optional(messenger.toasts.takeLast());
    }

    // The order of these members matters. The overrides inside options are built from messenger,
    // clipboard and dialogs, so these come first; follow comes last, so that it is destroyed
    // before the container it listens to.
    RecordingMessenger messenger;
    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<FakeFileDialogs> dialogs;
    OptionsFixture options;
    platform::Subscription follow;
};

// --- Re-apply ---

TEST(ConfigOptionNotifier, DnsChangeWhileConnectedReconnects) {
    NotifierFixture f({{"service-mode", storedText("vpn")}});
    f.connectedWithCurrentOptions();
    f.write(f.container().notifier(C::remoteDnsAddress).update(QStringLiteral("tcp://1.1.1.1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.connection().calls.isEmpty(); }));
    EXPECT_EQ(f.connection().calls, QStringList{QStringLiteral("reconnect")});
}

TEST(ConfigOptionNotifier, ProxyToTunTurnsTheConnectionOffAndOn) {
    NotifierFixture f({{"service-mode", storedText("proxy")}});
    f.connectedWithCurrentOptions();
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::tun));
    // The first toggle only asks for the disconnect. The fake now stays in Disconnecting until the
    // test says otherwise, so 200 ms on the clock must not bring a second one.
    EXPECT_EQ(f.connection().calls, QStringList{QStringLiteral("toggle")});
    f.options.clock.advance(200ms);
    EXPECT_EQ(f.connection().calls.size(), 1) << "waits for the disconnected state";
    f.connection().set(Disconnected{});
    // Once off, the wait notices within 50 ms and toggles again. Tun being in the applied options
    // proves that this second toggle handed over the new mode, since the first one hands over
    // nothing.
    f.options.clock.advance(50ms);
    EXPECT_EQ(f.connection().calls, (QStringList{QStringLiteral("toggle"), QStringLiteral("toggle")}));
    EXPECT_TRUE(f.container().read(serviceRunningProvider));
    EXPECT_TRUE(f.container().read(connectionRepositoryProvider)->lastAppliedOptions()->enableTun);
}

TEST(ConfigOptionNotifier, ChangeWhileStoppedIsNotApplied) {
    NotifierFixture f;
    f.write(f.container().notifier(C::remoteDnsAddress).update(QStringLiteral("tcp://1.1.1.1")));
    f.options.clock.advance(1s);
    // Becoming connected later does not replay the earlier change either: a connection takes the
    // current options when it starts, so there is nothing left to apply.
    f.connection().set(Connected{});
    f.options.clock.advance(1s);
    f.settle();
    EXPECT_TRUE(f.connection().calls.isEmpty());
}

TEST(ConfigOptionNotifier, UndoingAChangeBeforeItIsAppliedDoesNothing) {
    NotifierFixture f;
    f.connectedWithCurrentOptions();
    // Two changes in one turn of the connection: the second returns to what the core has.
    f.write(f.container().notifier(C::mixedPort).update(2080));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().calls.size() == 1; }));
    f.options.clock.advance(300ms);
    // The first change has reconnected and the repository already holds port 2080. Writing 2080
    // again leaves current and applied options equal, so the call count stays 1 after another 300
    // ms.
    f.write(f.container().notifier(C::mixedPort).update(2080));
    f.options.clock.advance(300ms);
    f.settle();
    EXPECT_EQ(f.connection().calls.size(), 1);
}

// Mended: a change within the quiet period used to be dropped; the latest options now follow once it is quiet.
TEST(ConfigOptionNotifier, ChangesCloseTogetherEndWithTheLatestApplied) {
    // Both gaps have to lie inside the quiet period, as the count of 1 below relies on it. The
    // first address reconnects without a wait on the clock, local arrives 50 or 100 ms later and
    // is held back, and one full quiet period after that a second reconnect carries it.
    for (const auto gap : {50ms, 100ms}) {
        NotifierFixture f({{"service-mode", storedText("vpn")}});
        f.connectedWithCurrentOptions();
        f.write(f.container().notifier(C::remoteDnsAddress).update(QStringLiteral("tcp://1.1.1.1")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().calls.size() == 1; }));
        f.options.clock.advance(gap);
        f.write(f.container().notifier(C::remoteDnsAddress).update(QStringLiteral("local")));
        f.settle();
        EXPECT_EQ(f.connection().calls.size(), 1) << "not before the quiet period, gap " << gap.count();
        f.options.clock.advance(ConfigOptionNotifier::quietPeriod);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().calls.size() == 2; })) << gap.count();
        EXPECT_EQ(f.container().read(connectionRepositoryProvider)->lastAppliedOptions()->remoteDnsAddress,
                  QStringLiteral("local"));
    }
}

// Mended: after the time limit the second toggle used to run whatever the state, turning a connection that was
// still going down (or already up) the wrong way; now it connects only once off and reports the time-out.
TEST(ConfigOptionNotifier, DisconnectTimeOutDoesNotToggleAgain) {
    NotifierFixture f({{"service-mode", storedText("proxy")}});
    f.connectedWithCurrentOptions();
    // Disconnected is never reported here, so the fake stays in Disconnecting past the limit. The
    // logs are gathered while the lambda runs, so the change and the passing of the time both
    // happen inside it.
    const auto logs = optionstest::logsOf(QStringLiteral("app.ConfigOptionNotifier"), [&] {
        f.write(f.container().notifier(C::serviceMode).update(ServiceMode::tun));
        f.options.clock.advance(ConfigOptionNotifier::disconnectLimit + 100ms);
    });
    EXPECT_EQ(f.connection().calls, QStringList{QStringLiteral("toggle")});
    EXPECT_TRUE(f.container().read(configOptionNotifierProvider).hasError());
    const auto warning = std::find_if(logs.begin(), logs.end(),
                                      [](const LogRecord& r) { return r.level == LoggingLevel::warning; });
    ASSERT_NE(warning, logs.end());
    // The limit shows up in the text as 0:00:15, so a change of disconnectLimit needs this
    // expected message changed too.
    EXPECT_TRUE(warning->message.startsWith(QStringLiteral("the core did not report disconnected within 0:00:15.000000")))
        << warning->message.toStdString();
}

TEST(ConfigOptionNotifier, AFailedConnectionEndsTheWaitAndConnects) {
    NotifierFixture f({{"service-mode", storedText("proxy")}});
    f.connectedWithCurrentOptions();
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::tun));
    // An error has no status to read, yet it must end the wait just as Disconnected does, or the
    // notifier would sit there until the time limit. The fake takes an error as not running, so
    // the second toggle connects.
    f.connection().setState(platform::AsyncValue<ConnectionStatus>::error(
        platform::Error::of(std::runtime_error("core gone"))));
    f.options.clock.advance(50ms);
    EXPECT_EQ(f.connection().calls, (QStringList{QStringLiteral("toggle"), QStringLiteral("toggle")}));
}

// Mended: a switch to VPN mode that failed to connect (the administrator declined) left the connection off after
// the user chose another service mode from the failure's message; the next change of mode now connects in it, once.
TEST(ConfigOptionNotifier, AModeChosenAfterAFailedSwitchConnectsInIt) {
    NotifierFixture f({{"service-mode", storedText("system-proxy")}});
    f.connection().declineTun = true;
    f.connectedWithCurrentOptions();
    // Toggle one turns the connection off. After Disconnected, toggle two tries VPN mode and is
    // declined, which leaves the state Disconnected with a failure and the count at 2.
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::tun));
    f.connection().set(Disconnected{});
    f.options.clock.advance(50ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().calls.size() == 2; }));
    ASSERT_FALSE(f.container().read(serviceRunningProvider));

    // Another option while off changes nothing.
    f.write(f.container().notifier(C::remoteDnsAddress).update(QStringLiteral("tcp://1.1.1.1")));
    f.options.clock.advance(1s);
    f.settle();
    EXPECT_EQ(f.connection().calls.size(), 2);

    // The new mode has no tun, so declineTun no longer has an effect and toggle three connects. It
    // is the change of service mode that brings this toggle; the DNS change above left the count
    // at 2.
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::systemProxy));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().calls.size() == 3; }));
    EXPECT_TRUE(f.container().read(serviceRunningProvider));
    const auto applied = f.container().read(connectionRepositoryProvider)->lastAppliedOptions();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->setSystemProxy);
    EXPECT_FALSE(applied->enableTun);
}

TEST(ConfigOptionNotifier, AModeChangeWhileOffByTheUserDoesNotConnect) {
    NotifierFixture f({{"service-mode", storedText("system-proxy")}});
    // Nothing was ever connected here, so there is no failed switch to make good. What sets this
    // apart from the test before is that failed attempt, not the disconnected state: two mode
    // changes and a second on the clock bring no call.
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::tun));
    f.write(f.container().notifier(C::serviceMode).update(ServiceMode::proxy));
    f.options.clock.advance(1s);
    f.settle();
    EXPECT_TRUE(f.connection().calls.isEmpty());
}

// --- Export and import ---

// A non-default value, in its stored form, for every option of the export map.
const std::map<QString, OrderedJson>& changedValues() {
    // An option added to the export map needs an entry here, since the round-trip test compares
    // the two sizes. Enumerations appear by their stored names, and the tuning records as JSON
    // text, not as nested objects.
    static const std::map<QString, OrderedJson> values{
        {"region", "ir"},
        {"balancer-strategy", "consistent-hashing"},
        {"default-proxy", "lowest"},
        {"use-system-tls-engine", false},
        {"service-mode", "system-proxy"},
        {"log-level", "debug"},
        {"resolve-destination", true},
        {"ipv6-mode", "prefer_ipv6"},
        {"remote-dns-address", "tcp://1.1.1.1"},
        {"remote-dns-domain-strategy", "prefer_ipv4"},
        {"direct-dns-address", "8.8.8.8"},
        {"direct-dns-domain-strategy", "ipv4_only"},
        {"mixed-port", 2080},
        {"tproxy-port", 2081},
        {"direct-port", 2082},
        {"redirect-port", 2083},
        {"enable-mixed-port", false},
        {"enable-tproxy-port", true},
        {"enable-direct-port", true},
        {"enable-redirect-port", true},
        {"tun-implementation", "gvisor"},
        {"mtu", 1500},
        {"strict-route", false},
        {"connection-test-url", "https://1.1.1.1"},
        {"url-test-interval", 300},
        {"upload-test-size", 5},
        {"upload-test-limit", 30},
        {"speed-test-direction", "both"},
        {"clash-api-port", 9090},
        {"allow-connection-from-lan", true},
        {"lan-sharing-password", "lan secret"},
        {"lan-sharing-port", 2090},
        {"local-proxy-auth", true},
        {"local-proxy-in-vpn", true},
        {"tls-tricks.enable-fragment", true},
        {"tls-tricks.fragment-packets", "1-3"},
        {"tls-tricks.fragment-size", "20-40"},
        {"tls-tricks.fragment-sleep", "1-5"},
        {"tls-tricks.mixed-sni-case", true},
        {"tls-tricks.enable-padding", true},
        {"tls-tricks.padding-size", "100-200"},
        {"extra-security.warp.license-key", "es-key"},
        {"extra-security.warp.tunnel", "masque"},
        {"extra-security.warp.mtu", 1280},
        {"extra-security.psiphon.region", "germany"},
        {"extra-security.psiphon.conduit-pairing-id", "es-conduit"},
        {"extra-security.profile.id", "profile-1"},
        {"unblocker.warp.license-key", "ub-key"},
        {"unblocker.warp.tunnel", "amneziaWg"},
        {"unblocker.warp.endpoint", "custom"},
        {"unblocker.warp.clean-ip", "162.159.192.1"},
        {"unblocker.warp.clean-port", 2408},
        {"unblocker.warp.noise", "1-3"},
        {"unblocker.warp.noise-size", "10-20"},
        {"unblocker.warp.noise-mode", "m4"},
        {"unblocker.warp.noise-delay", "5-10"},
        {"unblocker.warp.mtu", 1330},
        {"unblocker.warp.scanner", SingboxWarpScannerOption{.searchNoise = false, .maxRtt = 800, .ports = {2408, 500}}
                                       .toJson().dump()},
        {"unblocker.warp.masque", SingboxWarpMasqueOption{.vhttp = QStringLiteral("h2")}.toJson().dump()},
        {"unblocker.warp.awg", SingboxWarpAwgOption{.jc = 4, .h1 = QStringLiteral("1")}.toJson().dump()},
        {"unblocker.psiphon.region", "japan"},
        {"unblocker.psiphon.conduit-pairing-id", "ub-conduit"},
        {"unblocker.profile.id", "profile-2"},
    };
    return values;
}

// Gives the same stored form that changedValues uses, so whole maps can be compared with a single
// ==.
std::map<QString, OrderedJson> rawValues(platform::ProviderContainer& c) {
    std::map<QString, OrderedJson> values;
    for (const auto& [key, option] : C::preferences())
        values[key] = option->rawValue(c.notifier(configOptionNotifierProvider).ref());
    return values;
}

// Goes by the export map, not by the given values: at() throws std::out_of_range for an option
// that values leaves out, so a gap cannot pass unnoticed.
void writeAll(NotifierFixture& f, const std::map<QString, OrderedJson>& values) {
    for (const auto& [key, option] : C::preferences())
        f.write(option->updateRaw(f.notifier().ref(), values.at(key)));
}

// Mended: an exported file used to lose the service mode, the WARP tunnels, the Psiphon regions, the tuning
// records, the speed-test options and the fragment packets on its way back. Every option of the export map now comes
// back, the changed ones and the defaults.
TEST(ConfigOptionImport, ExportedOptionsComeBack) {
    // The unblocker's tunnel travels in its mode, which says WARP only while the hop uses it.
    NotifierFixture f({{"unblocker-mode", storedText("warp")}});
    const auto defaults = rawValues(f.container());
    ASSERT_EQ(changedValues().size(), C::preferences().size());
    writeAll(f, changedValues());
    // A value refused by its option's check would leave the old one in place and show up here, not
    // later as a supposed loss during the import.
    ASSERT_EQ(rawValues(f.container()), changedValues()) << "every value is a valid non-default one";

    // False asks for the full export; the anonymous one leaves out the license keys and the
    // sharing password, which could then not come back.
    ASSERT_TRUE(f.run(f.notifier().exportJsonClipboard(false)));
    const QString changedFile = *f.clipboard->content;
    f.run(f.notifier().resetOption());
    ASSERT_EQ(rawValues(f.container()), defaults);
    ASSERT_TRUE(f.run(f.notifier().exportJsonClipboard(false)));
    const QString defaultFile = *f.clipboard->content;

    f.clipboard->content = changedFile;
    ASSERT_TRUE(f.run(f.notifier().importFromClipboard()));
    auto imported = rawValues(f.container());
    for (const auto& [key, value] : changedValues())
        EXPECT_EQ(imported.at(key), value) << key.toStdString();

    // Back to the defaults: null tuning records and profile ids are values too. The WARP port's default, 0, is no
    // port, so its check keeps it out of the store.
    writeAll(f, changedValues());
    f.clipboard->content = defaultFile;
    ASSERT_TRUE(f.run(f.notifier().importFromClipboard()));
    imported = rawValues(f.container());
    for (const auto& [key, value] : defaults) {
        // For this key the import passes over the 0 in the file, so the expected value is the 2408
        // written just before, not the default.
        const bool restored = key != QStringLiteral("unblocker.warp.clean-port");
        EXPECT_EQ(imported.at(key), restored ? value : changedValues().at(key)) << key.toStdString();
    }
}

// The WARP tunnel of a hop that uses Psiphon is no member of the option set; the file carries it all the same.
TEST(ConfigOptionImport, AHopsWarpTunnelComesBackWhileTheHopUsesPsiphon) {
    NotifierFixture f({{"unblocker-mode", storedText("psiphon")}});
    f.write(f.notifier().ref().notifier(C::unblockerWarpTunnel).update(WarpTunnel::masque));
    ASSERT_TRUE(f.run(f.notifier().exportJsonClipboard(false)));
    const QString file = *f.clipboard->content;
    f.run(f.notifier().resetOption());
    // Makes sure that the reset really moved the tunnel off masque, since otherwise the final
    // check would hold even if the import did nothing.
    ASSERT_NE(f.container().read(C::unblockerWarpTunnel), WarpTunnel::masque);
    f.clipboard->content = file;
    ASSERT_TRUE(f.run(f.notifier().importFromClipboard()));
    EXPECT_EQ(f.container().read(C::unblockerWarpTunnel), WarpTunnel::masque);
}

TEST(ConfigOptionExport, AnonymousExportLeavesOutThePrivateValues) {
    NotifierFixture f;
    ASSERT_TRUE(f.run(f.notifier().exportJsonClipboard()));
    const auto json = OrderedJson::parse(f.clipboard->content->toStdString());
    EXPECT_FALSE(json.contains("lan-sharing-password"));
    EXPECT_FALSE(json["extra-security"]["warp"].contains("license-key"));
    EXPECT_FALSE(json["unblocker"]["warp"].contains("license-key"));
    EXPECT_TRUE(json.contains("chain-status"));
    EXPECT_TRUE(json.contains("route-rule"));
    // The option set without the password, and the speed-test options it has no member for.
    const auto optionSet = f.container().read(C::singboxConfigOptions).toJson();
    QStringList added;
    // Only top-level names are compared. OrderedJson keeps insertion order, so the expected list
    // also fixes the order in which the three extra options appear.
    for (const auto& [key, value] : json.items())
        if (!optionSet.contains(key))
            added << QString::fromStdString(key);
    EXPECT_EQ(added, (QStringList{"upload-test-size", "upload-test-limit", "speed-test-direction"}));
    // The option set counts the password, which this export drops, and lacks the three speed-test
    // options: hence minus one and plus three.
    EXPECT_EQ(json.size(), optionSet.size() - 1 + 3);
    EXPECT_EQ(json["speed-test-direction"], "upload");
    EXPECT_EQ(json["tls-tricks"]["fragment-packets"], "tlshello");
    EXPECT_TRUE(f.clipboard->content->contains(QStringLiteral("\n  \"region\": ")));
    EXPECT_EQ(f.toast(), std::pair(NotificationType::success, QStringLiteral("Copied to clipboard")));
}

TEST(ConfigOptionExport, RefusedClipboardReturnsFalse) {
    NotifierFixture f;
    f.clipboard->refuse = true;
    // The refusal arrives as an exception from setText; the export turns it into false and an
    // information toast that points to the file export.
    EXPECT_FALSE(f.run(f.notifier().exportJsonClipboard()));
    EXPECT_EQ(f.toast(),
              std::pair(NotificationType::info, QStringLiteral("Content too large. Export to a file instead.")));
}

// The save dialog adds no extension: a name without ".json" gets it; a save that fails says so.
TEST(ConfigOptionExport, AddsTheJsonExtensionAndReportsAFailedSave) {
    struct Case {
        const char* chosen;
        const char* written; // none: the save fails
    };
    // The check for the extension ignores case, so options.JSON stays as it is. A bare .json is a
    // name with no extension and becomes .json.json. The test does not create the nested folder,
    // so the save has to make it.
    for (const auto& c : {Case{"nested/options.json", "nested/options.json"}, Case{"options.JSON", "options.JSON"},
                          Case{"options", "options.json"}, Case{".json", ".json.json"},
                          Case{"blocked/options.json", nullptr}}) {
        NotifierFixture f;
        const QString base = f.options.dir.path() + QLatin1Char('/');
        QFile blocker(base + QStringLiteral("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
        blocker.close();
        f.dialogs->savePath = base + QLatin1String(c.chosen);
        EXPECT_EQ(f.run(f.notifier().exportJsonFile(false)), c.written != nullptr) << c.chosen;
        EXPECT_EQ(f.dialogs->saveRequests, QStringList{QStringLiteral("options.json")});
        if (!c.written) {
            EXPECT_EQ(f.toast(), std::pair(NotificationType::error, QStringLiteral("Failed to create file"))) << c.chosen;
            continue;
        }
        const QString path = base + QLatin1String(c.written);
        ASSERT_TRUE(QFile::exists(path)) << c.chosen;
        EXPECT_EQ(f.toast(), std::pair(NotificationType::success, QStringLiteral("JSON file created")));
        // The full export can hold secrets, so group and others get no read permission: masking
        // with those two bits must leave nothing.
        EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        f.dialogs->openPaths = {path};
        EXPECT_TRUE(f.run(f.notifier().importFromJsonFile()));
        EXPECT_EQ(f.toast(), std::pair(NotificationType::success, QStringLiteral("Imported")));
    }
}

TEST(ConfigOptionImport, CancelledDialogsAndEmptyClipboardReturnFalse) {
    NotifierFixture f;
    EXPECT_FALSE(f.run(f.notifier().exportJsonFile()));
    EXPECT_FALSE(f.run(f.notifier().importFromJsonFile()));
    EXPECT_FALSE(f.run(f.notifier().importFromClipboard()));
    // A chosen file that does not exist ends like a cancelled dialog, with false and no message.
    // The toast is checked once at the end, as a message from any of the four calls would still be
    // in the list.
    f.dialogs->openPaths = {f.options.path("missing.json")};
    EXPECT_FALSE(f.run(f.notifier().importFromJsonFile()));
    EXPECT_FALSE(f.toast());
}

// Mended (the array and the number): they used to report "Imported" having done nothing.
TEST(ConfigOptionImport, OnlyAJsonObjectImports) {
    struct Case {
        const char* text;
        bool imported;
    };
    // An object with nothing in it is a successful import. In the last case port 0 fails its check
    // and is passed over, so mixedPort keeps 12334 while the import as a whole still succeeds; the
    // rejected texts leave 12334 as well.
    for (const auto& c : {Case{"[1, 2]", false}, Case{"42", false}, Case{"not json", false}, Case{"{}", true},
                          Case{R"({"mixed-port": 0, "mtu": 1400})", true}}) {
        NotifierFixture f;
        f.clipboard->content = QString::fromUtf8(c.text);
        EXPECT_EQ(f.run(f.notifier().importFromClipboard()), c.imported) << c.text;
        EXPECT_EQ(f.container().read(C::mixedPort), 12334) << c.text;
        const auto toast = c.imported ? std::pair(NotificationType::success, QStringLiteral("Imported"))
                                      : std::pair(NotificationType::error, QStringLiteral("Failed to import"));
        EXPECT_EQ(f.toast(), toast) << c.text;
    }
}

// An import never shares the proxy on the network without a secret, not even for a moment between two options: it
// keeps the secret there is, or makes one as the Inbound page's switch does, and then says so.
TEST(ConfigOptionImport, NeverSharesOnTheNetworkWithoutASecret) {
    struct Case {
        const char* what;
        bool sharing;
        const char* secret;
        const char* text;
        bool sharingAfter;
        const char* secretAfter; // nullptr: a new one
    };
    // Some texts name the password before the switch and some after, and the outcome must not
    // depend on that. While sharing ends up on, an empty secret in the file does not replace old;
    // when the file turns sharing off, the empty secret is accepted, even though it is listed
    // first.
    const Case cases[] = {
        {"sharing on with an empty secret", false, "", R"({"allow-connection-from-lan": true, "lan-sharing-password": ""})",
         true, nullptr},
        {"sharing on and no secret in the file", false, "", R"({"allow-connection-from-lan": true})", true, nullptr},
        {"a blank secret", false, "", R"({"allow-connection-from-lan": true, "lan-sharing-password": "  "})", true,
         nullptr},
        {"an empty secret while sharing is on", true, "old", R"({"lan-sharing-password": ""})", true, "old"},
        {"sharing on with an empty secret keeps the current one", false, "old",
         R"({"lan-sharing-password": "", "allow-connection-from-lan": true})", true, "old"},
        {"the file's own secret", false, "", R"({"allow-connection-from-lan": true, "lan-sharing-password": "mine"})",
         true, "mine"},
        {"sharing off first, then the empty secret", true, "old",
         R"({"lan-sharing-password": "", "allow-connection-from-lan": false})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotifierFixture f;
        auto& container = f.container();
        // Secret first, then the switch: the other way round, a case that starts with sharing on
        // would pass through the very state that this test forbids.
        f.write(container.notifier(C::lanSharingPassword).update(QString::fromUtf8(c.secret)));
        f.write(container.notifier(C::allowConnectionFromLan).update(c.sharing));
        bool openedWithoutSecret = false;
        // Each change of either option looks at both together. Checking only after the import
        // would miss a moment in which the switch is already on and the secret still empty. The
        // two subscriptions below are kept in named variables so that they last until the import
        // is done.
        const auto check = [&](const auto&) {
            openedWithoutSecret |=
                container.read(C::allowConnectionFromLan) && container.read(C::lanSharingPassword).isEmpty();
        };
        const auto watchingSharing = container.listen(C::allowConnectionFromLan, check);
        const auto watchingSecret = container.listen(C::lanSharingPassword, check);
        f.clipboard->content = QString::fromUtf8(c.text);
        EXPECT_TRUE(f.run(f.notifier().importFromClipboard()));
        EXPECT_FALSE(openedWithoutSecret);
        EXPECT_EQ(container.read(C::allowConnectionFromLan), c.sharingAfter);
        const QString secret = container.read(C::lanSharingPassword);
        if (c.secretAfter) {
            EXPECT_EQ(secret, QString::fromUtf8(c.secretAfter));
            EXPECT_EQ(f.toast(), std::pair(NotificationType::success, QStringLiteral("Imported")));
        } else {
            // A generated secret has no known value to compare with, so its shape is checked: at
            // least 8 characters and no blanks at either end.
            EXPECT_GE(secret.size(), 8) << secret.toStdString();
            EXPECT_EQ(secret, secret.trimmed());
            EXPECT_EQ(f.toast(), std::pair(NotificationType::success,
                                           QStringLiteral("Imported. Local network sharing was on without a secret, "
                                                          "so it got a new proxy secret: see Settings › Inbound.")));
        }
    }
}

TEST(ConfigOptionImport, OneBadValueDoesNotStopTheOthers) {
    NotifierFixture f;
    // Two members are unusable: region is a number and fragment-size is no range. Region therefore
    // keeps its default, while mtu, which follows the first bad member, and log-level, which
    // follows the second, both still arrive.
    f.clipboard->content =
        QStringLiteral(R"({"region": 7, "mtu": 1400, "tls-tricks": {"fragment-size": "x"}, "log-level": "debug"})");
    EXPECT_TRUE(f.run(f.notifier().importFromClipboard()));
    EXPECT_EQ(f.container().read(C::mtu), 1400);
    EXPECT_EQ(f.container().read(C::logLevel), LogLevel::debug);
    EXPECT_EQ(f.container().read(C::region), Region::other);
}

// A large options text is read on the thread pool: while the pool is held the GUI thread's event loop turns and no
// option changes; let go, the options arrive. A notifier gone before they arrive changes nothing and ends quietly.
TEST(ConfigOptionImport, LargeTextsAreReadOffTheGuiThread) {
    // Unknown members are passed over: they only make the text large.
    QString text = QStringLiteral(R"({"mtu": 1400)");
    // Each member adds 47 to 50 characters, depending on the digits of its number, so 8000 of them
    // make about 399,000.
    for (int i = 0; i < 8000; ++i)
        text += QStringLiteral(R"(, "unknown-%1": "%2")").arg(i).arg(QString(30, u'x'));
    text += u'}';
    ASSERT_GT(text.size(), largeJsonDocument);
    struct Case {
        const char* what;
        std::function<void(NotifierFixture&)> setUp;
        std::function<QCoro::Task<bool>(ConfigOptionNotifier&)> import;
    };
    const Case cases[] = {
        {"file",
         [&](NotifierFixture& f) {
             // A local file object: it closes when setUp returns, so the whole text is on disk
             // before the import opens it.
             QFile file(f.options.path("large.json"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(text.toUtf8());
             f.dialogs->openPaths = {file.fileName()};
         },
         [](ConfigOptionNotifier& n) { return n.importFromJsonFile(); }},
        {"clipboard", [&](NotifierFixture& f) { f.clipboard->content = text; },
         [](ConfigOptionNotifier& n) { return n.importFromClipboard(); }},
    };
    for (const auto& c : cases) {
        for (const bool notifierGone : {false, true}) {
            // On the heap so that the second round can destroy the whole fixture, notifier
            // included, while the import is under way. The probe lives outside it and still
            // receives the result.
            auto f = std::make_unique<NotifierFixture>();
            c.setUp(*f);
            // While the pool is held the reading can be queued but not run. The check on held()
            // makes sure of that, since a free thread could finish the import early and spoil the
            // checks that follow.
            testsupport::HeldThreadPool pool;
            ASSERT_TRUE(pool.held()) << c.what;
            const auto probe = testsupport::probe(c.import(f->notifier()));
            testsupport::HeldThreadPool::turnEventLoop();
            EXPECT_FALSE(probe->done) << c.what;
            EXPECT_EQ(f->container().read(C::mtu), 9000) << c.what;
            pool.letGo();
            if (notifierGone) {
                // The text is read, but its answer has not reached this thread when the notifier goes.
                ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000)) << c.what;
                // waitForDone blocks without running this thread's events, which is what keeps the
                // result undelivered until after this reset.
                f.reset();
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }, 30000)) << c.what;
            ASSERT_FALSE(probe->exception) << c.what;
            EXPECT_EQ(*probe->value, !notifierGone) << c.what;
            if (!notifierGone) {
                EXPECT_EQ(f->container().read(C::mtu), 1400) << c.what;
                EXPECT_EQ(f->toast(), std::pair(NotificationType::success, QStringLiteral("Imported"))) << c.what;
            }
        }
    }
}

TEST(ConfigOptionImport, RejectsAFileThatIsNotUtf8) {
    NotifierFixture f;
    const QString path = f.options.path("options.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte 0xff cannot occur in UTF-8. A lenient reading would swap in a replacement character
    // and import the rest; that mtu keeps 9000 shows that the file is refused as a whole, although
    // its mtu member is well formed.
    file.write("{\"mtu\": 1400, \"remote-dns-address\": \"\xff\"}");
    file.close();
    f.dialogs->openPaths = {path};
    EXPECT_FALSE(f.run(f.notifier().importFromJsonFile()));
    EXPECT_EQ(f.container().read(C::mtu), 9000);
    EXPECT_EQ(f.toast(), std::pair(NotificationType::error, QStringLiteral("Failed to import")));
}

// --- Reset ---

TEST(ConfigOptionNotifier, ResetKeepsTheOptionsOutsideTheExportMap) {
    // Only the last two entries, mixed-port and lan_sharing_password, set options of the export
    // map, and these fall back to their defaults, 12334 and empty. The other seven have to keep
    // the values stored here.
    NotifierFixture f({{"enable-clash-api", StoredValue(false)},
                       {"enable-fake-dns", StoredValue(true)},
                       {"independent-dns-cache", StoredValue(false)},
                       {"chain-status", storedText("unblocker")},
                       {"extra-security-mode", storedText("psiphon")},
                       {"unblocker-mode", storedText("warp")},
                       {"hide-local-proxy-on-pick", StoredValue(true)},
                       {"mixed-port", StoredValue(qint64{2080})},
                       {"lan_sharing_password", storedText("secret")}});
    f.run(f.notifier().resetOption());
    auto& c = f.container();
    EXPECT_EQ(c.read(C::mixedPort), 12334);
    EXPECT_EQ(c.read(C::lanSharingPassword), QString());
    EXPECT_FALSE(c.read(C::enableClashApi));
    EXPECT_TRUE(c.read(C::enableFakeDns));
    EXPECT_FALSE(c.read(C::independentDnsCache));
    EXPECT_EQ(c.read(C::chainStatus), ChainStatus::unblocker);
    EXPECT_EQ(c.read(C::extraSecurityMode), ChainMode::psiphon);
    EXPECT_EQ(c.read(C::unblockerMode), ChainMode::warp);
    EXPECT_TRUE(c.read(C::hideLocalProxyOnPick));
}

} // namespace
