/*
 * Drives the macOS VPN controller over its method and event channels inside one process and checks
 * the maps, errors and events it sends back. The fixture owns fakes for tunnel connections, random
 * numbers, extension activation and code signing, plus the preferences store, so a test can
 * prepare them, let make() build the controller on top, and inspect them afterwards. Requests
 * leave from the app end of the messenger pair, the controller answers on the host end, and
 * waitUntil bridges the delay. Settings such as connectionWait must be in place before make(). The
 * closing tests use the activation class and the store directly, without channels.
 */
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "host_test_support.h"
#include "platform/code_signing.h"
#include "platform/extension_activator.h"
#include "platform/secure_random.h"
#include "vpn/macos_vpn_controller.h"
#include "wait.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace std::chrono_literals;
using hosttest::Answer;
using platform::EncodableMap;
using platform::EncodableValue;
using testsupport::waitUntil;

namespace {

// Draws 0x2A bytes and counts up from 1234, so every new port differs; `fail` makes the source fail.
class FakeRandom final : public host::SecureRandom {
public:
    std::optional<QByteArray> bytes(int count) override {
        if (fail)
            return std::nullopt;
        return QByteArray(count, static_cast<char>(0x2A + draws++));
    }
    // Ignores the requested bound and returns 1234, 1235 and so on. These lie below 20000, so the
    // port range check in the first-start test holds only if the controller moves the drawn number
    // into its range.
    std::optional<quint32> uniform(quint32) override {
        if (fail)
            return std::nullopt;
        return 1234 + draws++;
    }
    bool fail = false;
    // Shared by both draw methods, so a value drawn later differs from an earlier one of the same
    // kind: the first call sees 0, the second 1, whichever method it is.
    int draws = 0;
};

struct Manual {};

class MacOSVPNControllerTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, because the controller and the channel are both built
    // on its ends.
    platform::InProcessMessengerPair pair;
    // Shares ownership of each connection with the store, so a test can change the status or count
    // calls while the controller is using it.
    std::vector<std::shared_ptr<host::FakeTunnelConnection>> connections;
    bool autoAdvance = true;
    // How long a start or stop waits for its status; only the time-out test shortens it.
    std::chrono::milliseconds connectionWait = 20s;
    // The lambda reads autoAdvance at the moment the store asks for a connection, so a test has to
    // set the flag before that. It uses the two members above, which therefore have to be declared
    // before the store.
    host::VpnPreferencesStore store{QString(), [this] {
                                        auto made = std::make_shared<host::FakeTunnelConnection>(autoAdvance);
                                        connections.push_back(made);
                                        return made;
                                    }};
    FakeRandom random;
    host::FakeExtensionActivator activator;
    host::FakeCodeSigning signing;
    // Declared after the store and the fakes it works with, so it is destroyed before them.
    std::unique_ptr<host::MacOSVPNController> controller;
    platform::MethodChannel channel{pair.appEnd(), QString::fromLatin1(host::kVpnMethodChannel)};
    std::vector<EncodableMap> events;
    // Kept as a member so the subscription lasts beyond listen(). It stands after the event list
    // its callback writes to, and so is destroyed first.
    std::optional<platform::Subscription> listening;

    // The default settings choose the app-extension kind, where a start reaches the tunnel without
    // any activation answer. Tests that need the system extension steps pass only the first key.
    void make(QVariantMap info = {{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("YES")},
                                  {QStringLiteral("KorvaneTunnelKind"), QStringLiteral("app-extension")}}) {
        controller = std::make_unique<host::MacOSVPNController>(
            pair.hostEnd(), host::BundleSettings::fromInfo(info),
            host::TunnelProviderPlatform{store, random, activator, signing, connectionWait}, host::TunnelServiceSetup{});
    }
    void listen() {
        listening = platform::EventChannel(pair.appEnd(), QString::fromLatin1(host::kVpnStatusChannel))
                        .receiveBroadcastStream()
                        .listen([this](const EncodableValue& event) { events.push_back(event.toMap()); });
    }
    // Returns at once with an answer that is filled in later. Use this instead of settled() when
    // the test has to move a fake along before the controller can answer.
    std::shared_ptr<Answer> call(const QString& method, EncodableValue arguments = {}) {
        return hosttest::invoke(channel, method, std::move(arguments));
    }
    std::shared_ptr<Answer> settled(const QString& method, EncodableValue arguments = {}) {
        auto answer = call(method, std::move(arguments));
        // A non-fatal check, since the fatal kind cannot be used in a function that returns a
        // value. After a time-out the caller gets an answer that has not arrived.
        EXPECT_TRUE(waitUntil([&] { return answer->arrived(); }));
        return answer;
    }
    // A complete, valid set of arguments; tests copy it and spoil or remove single entries.
    static EncodableMap startArguments(const QString& name = QStringLiteral("first")) {
        return {{QStringLiteral("configContent"), QStringLiteral("{\"outbounds\":[]}")},
                {QStringLiteral("settingsJSON"), QStringLiteral("{}")},
                {QStringLiteral("configName"), name},
                {QStringLiteral("disableMemoryLimit"), true},
                {QStringLiteral("proxyOnly"), false},
                {QStringLiteral("resources"), EncodableMap{{QStringLiteral("a.db"), QByteArray("db")}}}};
    }
    // Needs at least one saved configuration that has both a protocol and a provider map, as
    // nothing here checks for an empty one.
    const EncodableMap& savedProvider() const { return *store.saved().front().protocol->providerConfiguration; }
    // The connection made last. Manual tests first wait until the list is not empty, because
    // back() on an empty vector is undefined.
    host::FakeTunnelConnection& connection() { return *connections.back(); }
};

platform::MethodError vpnError(const char* text) {
    return {QStringLiteral("MACOS_VPN"), QString::fromLatin1(text), {}};
}

} // namespace

// The path taken is recognised by the keys of the answer: proxyThroughTunnel appears on the
// provider path, tunnelService and serviceReady on the other. Lower-case text, a real boolean and
// a missing key all lead to the other path.
TEST_F(MacOSVPNControllerTest, OnlyTheExactTextYesSelectsTheTunnelProviderPath) {
    const std::pair<QVariantMap, bool> cases[] = {
        {{{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("YES")}}, true},
        {{{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("yes")}}, false},
        {{{QStringLiteral("KorvaneNetworkExtensionEnabled"), true}}, false},
        {{}, false},
    };
    for (const auto& [info, provider] : cases) {
        SCOPED_TRACE(provider);
        make(info);
        const EncodableMap state = settled(QStringLiteral("initialize"))->map();
        EXPECT_EQ(state.contains(u"proxyThroughTunnel"), provider);
        EXPECT_EQ(state.contains(u"tunnelService"), !provider);
        EXPECT_EQ(state.contains(u"serviceReady"), !provider);
        // Without this, the next make() would build its controller on the same host end while the
        // old one is still alive.
        controller.reset();
    }
}

TEST_F(MacOSVPNControllerTest, StatusBeforeAnySaveOffersNoCredentials) {
    make({{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("YES")}});
    listen();
    // Comparing the whole map also proves that no port, secret or message key is present.
    EXPECT_EQ(settled(QStringLiteral("status"))->map(),
              (EncodableMap{{QStringLiteral("available"), true},
                            {QStringLiteral("status"), QStringLiteral("disconnected")},
                            {QStringLiteral("activation"), QStringLiteral("idle")},
                            {QStringLiteral("proxyThroughTunnel"), false}}));
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; })); // on listening, and after the answer
}

TEST_F(MacOSVPNControllerTest, StartValidatesItsArguments) {
    make();
    EncodableMap emptyContent = startArguments();
    emptyContent.insert(QStringLiteral("configContent"), QString());
    EncodableMap noSettings = startArguments();
    noSettings.remove(u"settingsJSON");
    // Empty content, a missing settings entry, arguments that are text instead of a map, and no
    // arguments at all share one error, and all are refused before anything is saved.
    for (const EncodableValue& arguments : {EncodableValue(emptyContent), EncodableValue(noSettings),
                                            EncodableValue(QStringLiteral("config")), EncodableValue()}) {
        EXPECT_EQ(settled(QStringLiteral("start"), arguments)->error(), vpnError(host::vpn_text::missingConfiguration));
    }
    EXPECT_TRUE(store.saved().empty());
}

TEST_F(MacOSVPNControllerTest, FirstStartMakesCredentialsAndLaterStartsKeepThem) {
    make();
    const EncodableMap first = settled(QStringLiteral("start"), startArguments())->map();
    EXPECT_EQ(first.value(u"status"), EncodableValue("connected"));
    const EncodableValue port = first.value(u"port");
    const QString secret = first.value(u"secret").toString();
    EXPECT_TRUE(port.isInt() && port.toInt64() >= 20000 && port.toInt64() < 60000);
    // Base64 turns each 3 bytes into 4 characters and pads the rest: 32 bytes make 11 groups,
    // hence 44 characters.
    EXPECT_EQ(secret.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(secret.toLatin1()).size(), 32);
    const host::TunnelConfiguration& saved = store.saved().front();
    EXPECT_EQ(saved.localizedDescription, QStringLiteral("Korvane VPN"));
    EXPECT_TRUE(saved.enabled && saved.onDemandEnabled);
    EXPECT_EQ(saved.onDemandRules, (std::vector<host::OnDemandRule>{{QStringLiteral("connect"), 0}}));
    EXPECT_EQ(saved.protocol->serverAddress, QStringLiteral("Korvane"));

    EXPECT_EQ(settled(QStringLiteral("stop"))->map().value(u"status"), EncodableValue("disconnected"));
    // On-demand has to be switched off with the stop, or the system could bring the tunnel
    // straight back up. The entry is read from the store again because the stop changes what is
    // stored.
    EXPECT_FALSE(store.saved().front().onDemandEnabled);
    // Disconnected, the saved credentials are still reported.
    EXPECT_EQ(settled(QStringLiteral("status"))->map().value(u"secret"), EncodableValue(secret));

    // The second start leaves out or alters optional entries: an empty name is stored as it is,
    // missing resources become an empty map, and the text "true" is not taken for a boolean, so it
    // is stored as false.
    EncodableMap second = startArguments(QString());
    second.remove(u"resources");
    second.insert(QStringLiteral("disableMemoryLimit"), QStringLiteral("true"));
    ASSERT_TRUE(settled(QStringLiteral("start"), second)->map().value(u"status") == EncodableValue("connected"));
    EXPECT_EQ(savedProvider().value(u"port"), port);
    EXPECT_EQ(savedProvider().value(u"secret"), EncodableValue(secret));
    EXPECT_EQ(savedProvider().value(u"configName"), EncodableValue(QString()));
    EXPECT_EQ(savedProvider().value(u"disableMemoryLimit"), EncodableValue(false));
    EXPECT_EQ(savedProvider().value(u"resources"), EncodableValue(EncodableMap{}));
}

TEST_F(MacOSVPNControllerTest, AFailingRandomSourceChangesNothing) {
    make();
    // Both draw methods now give nothing, so the start must fail before it saves a configuration
    // that lacks its credentials.
    random.fail = true;
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), vpnError(host::vpn_text::noCredentials));
    EXPECT_TRUE(store.saved().empty());
}

TEST_F(MacOSVPNControllerTest, AStopDuringAStartCancelsItAndASecondStopIsRefused) {
    autoAdvance = false;
    make();
    auto started = call(QStringLiteral("start"), startArguments());
    // Waiting for the start call makes sure that the status set next meets a start that is already
    // waiting for it.
    ASSERT_TRUE(waitUntil([&] { return !connections.empty() && connection().startCalls == 1; }));
    connection().setStatus(host::TunnelStatus::connecting);
    // A status request is answered while the start is pending and does not end it.
    auto status = settled(QStringLiteral("status"));
    EXPECT_EQ(status->map().value(u"status"), EncodableValue("connecting"));
    EXPECT_FALSE(started->arrived());

    // Not awaited, because in manual mode this stop can finish only after the test sets the
    // disconnected status further down. Until then it is pending, which is why the second stop is
    // refused.
    auto firstStop = call(QStringLiteral("stop"));
    auto secondStop = settled(QStringLiteral("stop"));
    EXPECT_EQ(secondStop->error(), vpnError(host::vpn_text::alreadyStopping));
    // The start ends here through the stop alone; the connection still reports connecting.
    ASSERT_TRUE(waitUntil([&] { return started->arrived(); }));
    EXPECT_EQ(started->error(), vpnError(host::vpn_text::cancelled));
    EXPECT_FALSE(store.saved().front().onDemandEnabled);
    // At least one call, not exactly one, so the test leaves open whether the cancelled start and
    // the stop both ask the connection to stop.
    EXPECT_GE(connection().stopCalls, 1);
    connection().setStatus(host::TunnelStatus::disconnected);
    ASSERT_TRUE(waitUntil([&] { return firstStop->arrived(); }));
    EXPECT_EQ(firstStop->map().value(u"status"), EncodableValue("disconnected"));
}

TEST_F(MacOSVPNControllerTest, ATunnelThatNeverConnectsTimesOutAndALateConnectedIsOnlyAnEvent) {
    autoAdvance = false;
    // Set before make(), which hands the value to the controller.
    connectionWait = 300ms;
    make();
    listen();
    // Nobody moves the status, so this start runs for the full 300 ms before it fails.
    auto started = settled(QStringLiteral("start"), startArguments());
    EXPECT_EQ(started->error(), vpnError(host::vpn_text::startTimedOut));
    EXPECT_GE(connection().stopCalls, 1);
    // A start that timed out also withdraws on-demand, so the system does not go on trying to
    // connect after the failure was reported.
    EXPECT_FALSE(store.saved().front().onDemandEnabled);

    connection().setStatus(host::TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return events.back().value(u"status") == EncodableValue("connected"); }));
    // The late status counts as a real connection: although the start had failed, a new one is
    // refused until the tunnel is disconnected.
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), vpnError(host::vpn_text::disconnectFirst));
}

TEST_F(MacOSVPNControllerTest, ATunnelThatFallsBackReportsTheSystemsReasonOrOurs) {
    autoAdvance = false;
    make();
    // The first round supplies a system error whose message must reach the caller; the second has
    // none, so the controller's own text is expected.
    for (const std::optional<host::VpnError>& reason :
         {std::optional(host::VpnError{QStringLiteral("NEVPNConnectionErrorDomain"), 7, QStringLiteral("no route")}),
          std::optional<host::VpnError>()}) {
        auto started = call(QStringLiteral("start"), startArguments());
        ASSERT_TRUE(waitUntil([&] { return !connections.empty() && connection().startCalls > 0; }));
        // Set before the status changes, so the reason is already there when the controller
        // handles the fall back to disconnected.
        connection().lastDisconnectError = reason;
        connection().setStatus(host::TunnelStatus::disconnected); // before any connecting: still waiting
        EXPECT_FALSE(started->arrived());
        // Only a disconnected status that follows connecting counts as a failed start.
        connection().setStatus(host::TunnelStatus::connecting);
        connection().setStatus(host::TunnelStatus::disconnected);
        ASSERT_TRUE(waitUntil([&] { return started->arrived(); }));
        EXPECT_EQ(started->error()->message,
                  reason ? QStringLiteral("no route") : QString::fromLatin1(host::vpn_text::failedToStart));
        // Cleared so that the wait in the next round reacts to that round's start and not to the
        // count left by this one.
        connection().startCalls = 0;
    }
}

TEST_F(MacOSVPNControllerTest, ResetRemovesTheConfigurationAndTheNextStartMakesNewCredentials) {
    make();
    const EncodableMap first = settled(QStringLiteral("start"), startArguments())->map();
    EXPECT_EQ(settled(QStringLiteral("reset"))->map().value(u"status"), EncodableValue("disconnected"));
    EXPECT_TRUE(store.saved().empty());
    const EncodableMap status = settled(QStringLiteral("status"))->map();
    EXPECT_FALSE(status.contains(u"port") || status.contains(u"secret"));
    const EncodableMap second = settled(QStringLiteral("start"), startArguments())->map();
    // The fake's counter runs on across the reset, so freshly drawn values cannot repeat the
    // earlier ones; equal values would mean the old credentials had survived.
    EXPECT_NE(second.value(u"port"), first.value(u"port"));
    EXPECT_NE(second.value(u"secret"), first.value(u"secret"));
}

TEST_F(MacOSVPNControllerTest, OtherIdentifiersAreNeverHeldAndAStoredTextPortIsReplaced) {
    make();
    // Belongs to a different extension but has a usable integer port, and it is stored first, so a
    // controller that simply took the first entry would be caught.
    host::TunnelConfiguration foreign{QStringLiteral("other"),
                                      host::TunnelProviderProtocol{QStringLiteral("com.other.tunnel"), {}, false,
                                                                   EncodableMap{{QStringLiteral("port"), 30000}}},
                                      QStringLiteral("Other"), true, {}, true};
    // The port is text and has to be replaced, while the secret is usable and has to stay. Each
    // credential is thus judged by itself, not as a pair.
    host::TunnelConfiguration ours{QStringLiteral("ours"),
                                   host::TunnelProviderProtocol{QString::fromLatin1(host::kDefaultExtensionIdentifier),
                                                                {}, false,
                                                                EncodableMap{{QStringLiteral("port"), QStringLiteral("1")},
                                                                             {QStringLiteral("secret"), QStringLiteral("kept")}}},
                                   {}, false, {}, false};
    store.put(foreign);
    store.put(ours);
    const EncodableMap started = settled(QStringLiteral("start"), startArguments())->map();
    EXPECT_EQ(started.value(u"secret"), EncodableValue("kept"));
    EXPECT_TRUE(started.value(u"port").isInt());
    // The start must leave the other extension's entry in its place and unchanged.
    EXPECT_EQ(store.saved().front(), foreign);
}

TEST_F(MacOSVPNControllerTest, OperationsRunOneAtATime) {
    autoAdvance = false;
    make();
    // When idle, this method is unknown on the provider path. During the start below the same call
    // gives the in-progress error instead, so the busy check comes before the method is looked up.
    EXPECT_TRUE(settled(QStringLiteral("installTunnelService"))->notImplemented());
    auto started = call(QStringLiteral("start"), startArguments());
    ASSERT_TRUE(waitUntil([&] { return !connections.empty() && connection().startCalls == 1; }));
    // Even a method name that does not exist is answered as busy. Status and stop are the
    // exceptions, as the test of a stop during a start shows.
    for (const char* method : {"installTunnelService", "reset", "start", "whatever"})
        EXPECT_EQ(settled(QString::fromLatin1(method), startArguments())->error(), vpnError(host::vpn_text::inProgress));
    // The refused calls must not have disturbed the pending start, which still completes normally.
    connection().setStatus(host::TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return started->arrived(); }));
    EXPECT_EQ(started->map().value(u"status"), EncodableValue("connected"));
}

TEST_F(MacOSVPNControllerTest, ASecondListenerReplacesTheFirst) {
    make();
    std::vector<EncodableMap> first;
    std::vector<EncodableMap> second;
    // This local channel hides the fixture's event list of the same name.
    platform::EventChannel events(pair.appEnd(), QString::fromLatin1(host::kVpnStatusChannel));
    auto a = events.receiveBroadcastStream().listen([&](const EncodableValue& event) { first.push_back(event.toMap()); });
    // Each listener gets one event on listening. Waiting for it fixes the order of the two
    // subscriptions and the counts that follow.
    ASSERT_TRUE(waitUntil([&] { return first.size() == 1; }));
    auto b = events.receiveBroadcastStream().listen([&](const EncodableValue& event) { second.push_back(event.toMap()); });
    ASSERT_TRUE(waitUntil([&] { return second.size() == 1; }));
    settled(QStringLiteral("status"));
    // The status request sends one more event. Once the second listener has it, the first one's
    // count can be checked without guessing how long to wait.
    ASSERT_TRUE(waitUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(first.size(), 1u);
}

TEST_F(MacOSVPNControllerTest, TheBuildCheckNeedsTheEntitlementsOfItsKind) {
    make({{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("YES")}});
    // With no tunnel kind given, the system extension rules apply and this entitlement is
    // required. The fake is shared, so it stays removed for the controllers built later in this
    // test.
    signing.information->entitlements->remove(QStringLiteral("com.apple.developer.system-extension.install"));
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), vpnError(host::vpn_text::notSigned));
    // The signing check comes first, so a badly signed build never asks the system to activate
    // anything.
    EXPECT_TRUE(activator.requests.empty());

    make(); // the app-extension kind does not need the install entitlement
    signing.extensionPresent = false;
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), vpnError(host::vpn_text::extensionMissing));
    EXPECT_EQ(signing.lastAskedPath, QStringLiteral("Contents/PlugIns/KorvanePacketTunnel.appex"));

    // Restored so that the missing team identifier is the only cause left for the next refusal.
    signing.extensionPresent = true;
    signing.information->teamIdentifier.reset();
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), vpnError(host::vpn_text::notSigned));
}

TEST_F(MacOSVPNControllerTest, ApprovalIsRequiredOnceAndItsLaterGrantLetsTheNextStartPass) {
    make({{QStringLiteral("KorvaneNetworkExtensionEnabled"), QStringLiteral("YES")}});
    listen();
    // This start cannot finish until the test, playing the system's part, answers the activation
    // request through its delegate.
    auto started = call(QStringLiteral("start"), startArguments());
    ASSERT_TRUE(waitUntil([&] { return activator.requests.size() == 1; }));
    EXPECT_EQ(activator.requests.front().identifier, QString::fromLatin1(host::kDefaultExtensionIdentifier));
    activator.requests.front().delegate->requestNeedsUserApproval();
    ASSERT_TRUE(waitUntil([&] { return started->arrived(); }));
    const platform::MethodError approval{QStringLiteral("MACOS_VPN_APPROVAL_REQUIRED"),
                                         QString::fromLatin1(host::activation_text::approval), {}};
    EXPECT_EQ(started->error(), approval);
    const EncodableMap waiting = settled(QStringLiteral("status"))->map();
    EXPECT_EQ(waiting.value(u"activation"), EncodableValue("waitingForApproval"));
    EXPECT_EQ(waiting.value(u"message"), EncodableValue(approval.message));

    // A start during the wait for approval repeats the error at once and sends no second request.
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->error(), approval);
    EXPECT_EQ(activator.requests.size(), 1u);

    // The original request is still open after its start has failed, so a late approval arrives
    // through the same delegate.
    activator.requests.front().delegate->requestFinished(host::ActivationResult::completed);
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back().value(u"activation") == EncodableValue("activated"); }));
    // The extension is now active, so this start goes straight to the tunnel and the request count
    // stays at one.
    EXPECT_EQ(settled(QStringLiteral("start"), startArguments())->map().value(u"status"), EncodableValue("connected"));
    EXPECT_EQ(activator.requests.size(), 1u);
}

TEST(SystemExtensionController, ActivationFollowsTheSystemsAnswers) {
    host::FakeExtensionActivator activator;
    host::SystemExtensionController activation(activator, QStringLiteral("ext"));
    std::vector<std::optional<host::VpnError>> answers;
    const auto remember = [&](std::optional<host::VpnError> error) { answers.push_back(std::move(error)); };
    const auto text = [](const char* message) { return std::optional(host::VpnError::host(QString::fromLatin1(message))); };

    activation.activate(remember);
    EXPECT_EQ(host::activationName(activation.activationState()), QStringLiteral("activating"));
    activation.activate(remember); // a second start while the first waits
    // This is the first answer recorded, and it belongs to the second caller; the first is still
    // waiting.
    EXPECT_EQ(answers.back(), text(host::activation_text::stillInstalling));
    // Cancelling releases the waiting caller but cannot take back the request, so the state
    // remains activating.
    activation.cancelPendingActivation();
    EXPECT_EQ(answers.back(), text(host::activation_text::cancelled));
    EXPECT_EQ(host::activationName(activation.activationState()), QStringLiteral("activating"));

    // The system's answer still updates the state although its caller was cancelled, and it adds
    // no further answer.
    activator.requests.back().delegate->requestFinished(host::ActivationResult::willCompleteAfterReboot);
    EXPECT_EQ(host::activationName(activation.activationState()), QStringLiteral("requiresReboot"));
    EXPECT_EQ(answers.size(), 2u); // nobody waited any more

    activation.activate(remember); // after a reboot request: asks again
    EXPECT_EQ(activator.requests.size(), 2u);
    // The caller's error and the message kept in the state are different texts for this result.
    activator.requests.back().delegate->requestFinished(host::ActivationResult::unknown);
    EXPECT_EQ(answers.back(), text(host::activation_text::unknownResult));
    EXPECT_EQ(host::activationMessage(activation.activationState()),
              QString::fromLatin1(host::activation_text::unknownResultReason));

    activation.activate(remember);
    const host::VpnError systemError{QStringLiteral("OSSystemExtensionErrorDomain"), 4, QStringLiteral("not found")};
    // A system error is passed to the caller unchanged, its message is kept in the state, and on
    // the channel it carries the general VPN code.
    activator.requests.back().delegate->requestFailed(systemError);
    EXPECT_EQ(answers.back(), systemError);
    EXPECT_EQ(host::channelErrorOf(systemError).code, QStringLiteral("MACOS_VPN"));
    EXPECT_EQ(host::activationMessage(activation.activationState()), QStringLiteral("not found"));
    EXPECT_EQ(activator.requests.back().delegate->actionForReplacing(QStringLiteral("2"), QStringLiteral("1")),
              host::ReplacementAction::replace);

    // The earlier failure does not block a new attempt.
    activation.activate(remember);
    activator.requests.back().delegate->requestFinished(host::ActivationResult::completed);
    activation.activate(remember);
    EXPECT_EQ(answers.back(), std::nullopt);
    // Four requests went out: the first, then one each after the reboot, the unknown result and
    // the failure. The call made while waiting and the one made when already active sent none.
    EXPECT_EQ(activator.requests.size(), 4u);
}

TEST(VpnPreferencesStore, TheFileFormKeepsEveryValueKind) {
    // Covers an integer, text, a boolean, a nested map and raw bytes. The bytes include a zero and
    // 0xFF, which plain text handling would cut short or damage, so their length of 2 is given
    // explicitly.
    const host::TunnelConfiguration configuration{
        QStringLiteral("id-1"),
        host::TunnelProviderProtocol{QStringLiteral("ext"), QStringLiteral("Korvane"), false,
                                     EncodableMap{{QStringLiteral("port"), 21234},
                                                  {QStringLiteral("secret"), QStringLiteral("s")},
                                                  {QStringLiteral("proxyOnly"), true},
                                                  {QStringLiteral("resources"),
                                                   EncodableMap{{QStringLiteral("a"), QByteArray("\x00\xff", 2)}}}}},
        QStringLiteral("Korvane VPN"), true, {host::OnDemandRule{}}, true};
    const auto read = host::VpnPreferencesStore::fromJson(host::VpnPreferencesStore::toJson({configuration}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front(), configuration);
    // Unreadable content gives an empty list, so a damaged file reads as having no configurations.
    EXPECT_TRUE(host::VpnPreferencesStore::fromJson("{not json").empty());
}

TEST(VpnPreferencesStore, SavesToAPrivateFileThatTheNextRunReads) {
    QTemporaryDir dir;
    // The vpn folder does not exist yet, so the store has to create it as well as the file.
    const QString file = dir.filePath(QStringLiteral("vpn/preferences.json"));
    const auto connection = [] { return std::make_shared<host::FakeTunnelConnection>(); };
    {
        // Lives in its own block so that it is gone before the next store opens the file, which
        // then has only the disk to read from.
        host::VpnPreferencesStore store(file, connection);
        bool saved = false;
        store.save(host::TunnelConfiguration{QStringLiteral("x"), {}, QStringLiteral("d"), true, {}, false},
                   [&](std::optional<host::VpnError> error) { saved = !error; });
        // The save reports back later and its callback writes to a local variable, so the wait has
        // to end inside this block.
        ASSERT_TRUE(waitUntil([&] { return saved; }));
    }
    const auto modeOf = [](const QString& path) {
        // Zero-filled, so if stat fails the mode is 0 and the checks below fail too.
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        // Drops the file type and keeps the permission and special bits: a regular file with mode
        // 0100600 gives 0600.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(file), 0600u);
    // The folder needs the execute bit so that its owner can enter it; group and others get
    // nothing on either.
    EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), 0700u);
    host::VpnPreferencesStore next(file, connection);
    ASSERT_EQ(next.saved().size(), 1u);
    EXPECT_EQ(next.saved().front().localizedDescription, QStringLiteral("d"));
}
