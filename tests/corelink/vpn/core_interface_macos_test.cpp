// The core interface's VPN path: the stand-in companion as foreground core, a scriptable fake host on the host's
// channels, and the stand-in background service as the core inside the host's tunnel.
#include "vpn_fixture.h"

#include "channel/method_result.h"

#include <csignal>

namespace {

using namespace testsupport;
using platform::EncodableMap;
using platform::EncodableValue;

// The tunnel's core: the stand-in background service on a loopback port of its own.
struct TunnelCore {
    BackgroundService service;
    // The check is an EXPECT because a fatal gtest assertion returns from its function, which a
    // constructor does not allow.
    TunnelCore() { EXPECT_EQ(service.launch().kind, Kind::Ready) << service.launcher.standardError().toStdString(); }

    // A host state map that says the tunnel runs this core.
    EncodableMap connected(EncodableMap state) const {
        // The map comes in by value, so the caller's state stays as it was and can be reused for
        // other replies. Port and secret are what the interface needs to reach the core in the
        // tunnel.
        state.insert(QStringLiteral("port"), static_cast<int>(service.port));
        state.insert(QStringLiteral("secret"), QString::fromStdString(service.secret()));
        return state;
    }
};

EncodableMap with(EncodableMap map, const QString& key, EncodableValue value) {
    // Works on a copy and overwrites an existing key, so one base state can give several variants.
    map.insert(key, std::move(value));
    return map;
}

std::optional<QString> stoppedMessage(const CoreStatus& status) {
    const auto* stopped = std::get_if<CoreStopped>(&status.value());
    // Nullopt stands both for a status that is not stopped and for a stop without a message.
    return stopped ? stopped->message : std::nullopt;
}

TEST(CoreInterfaceMacOSTest, BeforeSetupTheStatusIsStoppedAndNothingReachesACore) {
    MacCore mac;
    // The list is compared whole, so exactly one status, the initial stop, has been published by
    // now.
    EXPECT_EQ(mac.statuses, QList<CoreStatus>{CoreStatus::stopped()});
    EXPECT_FALSE(mac.core->isInitialized());
    EXPECT_FALSE(mac.core->isSingleChannel());
    EXPECT_THROW(mac.core->fgClient(), UnsetFieldError);

    // The refusal arrives as the outcome of the call. probe keeps that outcome, so the test can
    // wait for done and then read the error text.
    auto start = probe(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    EXPECT_EQ(thrownText(start), "Apply connection options before starting the core.");
    auto snapshot = probe(mac.core->snapshotConfiguration(mac.config()));
    ASSERT_TRUE(waitUntil([&] { return snapshot->done; }));
    EXPECT_EQ(thrownText(snapshot), "Set up the core before snapshotting a VPN configuration.");
    // Both refusals happen before any request goes out to the host.
    EXPECT_TRUE(mac.host.calls().isEmpty());
}

TEST(CoreInterfaceMacOSTest, ProxyModeRunsTheCompanionWithoutTheHost) {
    MacCore mac;
    // An empty text means that the setup succeeded; otherwise it holds the error.
    ASSERT_EQ(mac.setup(), QString());
    EXPECT_EQ(mac.host.methods(), QStringList{"initialize"});
    EXPECT_TRUE(waitUntil([&] { return mac.host.listening(); }));
    EXPECT_TRUE(mac.core->isSingleChannel());

    await(mac.core->setOptions(MacCore::options(false)));
    // Created after the setup and before the start, so it holds just the lines of the quiet stop
    // that a start performs first. Timings appear as N, which lets the lines be compared exactly.
    StopLog log;
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    EXPECT_EQ(log.lines, (QStringList{"stop: no VPN service engine to stop (quiet=true tunnel=false channel=false)",
                                      "stop: quiet fg stop in Nms; total Nms"}));
    EXPECT_EQ(mac.latest(), CoreStatus::started());
    // Only the presence of the starting status is checked and not its place, since the foreground
    // core reports statuses of its own in between.
    EXPECT_TRUE(mac.statuses.contains(CoreStatus::starting()));
    EXPECT_TRUE(mac.core->isSingleChannel());
    EXPECT_FALSE(mac.core->platformManaged());
    EXPECT_EQ(mac.clientChanges, 1) << "one client change per start";
    // Nothing ran under the host, so the start's quiet stop did not call it.
    EXPECT_EQ(mac.host.methods(), QStringList{"initialize"});

    EXPECT_TRUE(await(mac.core->stop()));
    // The foreground core's own STOPPING and STOPPED may still come after ours.
    EXPECT_TRUE(mac.statuses.contains(CoreStatus::stopped()));
    // Waits for the end state instead of reading it at once, so late reports from the core can
    // settle first.
    EXPECT_TRUE(waitUntil([&] { return mac.latest().is<CoreStopped>(); }));
    // No tunnel was started, so the disconnect did not ask the host to stop one.
    EXPECT_EQ(mac.host.methods(), QStringList{"initialize"});
}

// One way of carrying the system proxy; name becomes the readable end of the test's name.
struct ProxyOnlyCase {
    const char* name;
    bool proxyThroughTunnel;
};

class ProxyOnlyTest : public ::testing::TestWithParam<ProxyOnlyCase> {};

TEST_P(ProxyOnlyTest, SystemProxyGoesThroughTheTunnelOnlyWhenTheHostCanCarryIt) {
    const bool throughTunnel = GetParam().proxyThroughTunnel;
    TunnelCore tunnel;
    MacCore mac;
    // The same idle state opens the test and later answers the stop, and its proxyThroughTunnel
    // entry alone decides which branch is expected.
    const auto idle = with(FakeVpnHost::extensionState("disconnected"), "proxyThroughTunnel", throughTunnel);
    mac.host.setState(idle);
    // The handler captures by reference and runs during the start. tunnel is declared before mac
    // and so outlives it, and a connected reply carries that core's real port and secret.
    mac.host.script("start", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(tunnel.connected(with(idle, "status", "connected")));
    });
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(false, true)));
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    EXPECT_EQ(mac.latest(), CoreStatus::started());

    // The start has succeeded either way; without the host's support the proxy simply runs in the
    // app, over the single channel and with no request to the host.
    if (!throughTunnel) {
        EXPECT_EQ(mac.host.count("start"), 0);
        EXPECT_TRUE(mac.core->isSingleChannel());
        EXPECT_TRUE(await(mac.core->stop()));
        EXPECT_EQ(mac.host.count("stop"), 0) << "a disconnect without a tunnel stops none";
        return;
    }
    ASSERT_EQ(mac.host.count("start"), 1);
    const EncodableMap& arguments = mac.host.calls().last().arguments.toMap();
    EXPECT_EQ(arguments.value(u"proxyOnly"), EncodableValue(true));
    EXPECT_EQ(arguments.value(u"configName"), EncodableValue("p"));
    // The host receives the configuration's text and not a path to the file.
    EXPECT_EQ(arguments.value(u"configContent"), EncodableValue(QString::fromUtf8(directConfig())));
    EXPECT_TRUE(mac.core->platformManaged());
    // The core in the tunnel has a channel of its own beside the foreground one.
    EXPECT_FALSE(mac.core->isSingleChannel());
    // The tunnel's core admits only calls with its secret: this one must carry it.
    const auto info = await(mac.core->bgClient()->getSystemInfo({}, CallLimit::deadline(5s)));
    (void)info;
    EXPECT_EQ(mac.clientChanges, 1);
    // The stop needs an answer that says disconnected, so it is scripted before stop is called.
    mac.host.script("stop", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(idle);
    });
    EXPECT_TRUE(await(mac.core->stop()));
    EXPECT_EQ(mac.host.count("stop"), 1) << "the tunnel that carried the proxy is stopped";
}

// gtest appends the returned name to the test's name, so names must be unique and free of spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, ProxyOnlyTest,
                         ::testing::Values(ProxyOnlyCase{"ThroughTunnel", true}, ProxyOnlyCase{"InApp", false}),
                         [](const ::testing::TestParamInfo<ProxyOnlyCase>& test) { return std::string(test.param.name); });

TEST(CoreInterfaceMacOSTest, VpnStartSendsTheOptionsAsTheUserSetThem) {
    TunnelCore tunnel;
    MacCore mac;
    mac.host.script("start", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(tunnel.connected(FakeVpnHost::extensionState("connected")));
    });
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(true)));
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), true));
    ASSERT_EQ(mac.host.count("start"), 1);
    const EncodableMap& arguments = mac.host.calls().last().arguments.toMap();
    // Parsing the text first keeps its spacing out of the comparison with the options.
    const auto settings = nlohmann::ordered_json::parse(arguments.value(u"settingsJSON").toString().toStdString());
    EXPECT_EQ(settings, MacCore::options(true).toJson());
    EXPECT_EQ(arguments.value(u"proxyOnly"), EncodableValue(false));
    // This is the last argument of startManaged, passed as true here and as false in the other
    // tests, so a fixed value in the request would be noticed.
    EXPECT_EQ(arguments.value(u"disableMemoryLimit"), EncodableValue(true));
    EXPECT_EQ(mac.latest(), CoreStatus::started());
}

TEST(CoreInterfaceMacOSTest, AdoptsATunnelThatRanBeforeTheAppStarted) {
    TunnelCore tunnel;
    MacCore mac;
    const auto running = tunnel.connected(FakeVpnHost::extensionState("connected"));
    // The running state has to be in place before the setup, because the reply to initialize is
    // where the interface learns of the tunnel.
    mac.host.setState(running);
    ASSERT_EQ(mac.setup(), QString());
    EXPECT_TRUE(mac.core->platformManaged());
    EXPECT_FALSE(mac.core->isSingleChannel());
    EXPECT_EQ(mac.latest(), CoreStatus::started());
    // The tunnel is taken over as it is; asking for a start would disturb a connection that
    // already works.
    EXPECT_EQ(mac.host.count("start"), 0);
    // The client change may come after the setup has returned, so it is waited for here and
    // counted exactly further down.
    ASSERT_TRUE(waitUntil([&] { return mac.clientChanges >= 1; }));

    // The same port and secret again (the status channel's first map): nothing attached, no client change.
    const auto before = mac.core->bgClient();
    mac.host.pushState(running);
    // A real pause: no change is an absence on the status channel, which only time can show.
    QTest::qWait(50);
    // The very same client must still be in use; a new one for unchanged credentials would break
    // the calls and streams that run on the old.
    EXPECT_EQ(mac.core->bgClient(), before);
    EXPECT_EQ(mac.clientChanges, 1);

    // A later "disconnected" only shows the stop, with the host's message.
    mac.host.pushState(with(FakeVpnHost::extensionState("disconnected"), "message", "gone"));
    ASSERT_TRUE(waitUntil([&] { return mac.latest().is<CoreStopped>(); }));
    EXPECT_EQ(stoppedMessage(mac.latest()), QString("gone"));
    // The stop changes the shown status only; the interface stays attached to the host's tunnel.
    EXPECT_TRUE(mac.core->platformManaged());
}

TEST(CoreInterfaceMacOSTest, ConnectedWithoutUsableCredentialsAttachesNothing) {
    // 65536 + 17080 is 82616, which cut to 16 bits would become 17080 and look like a good port.
    // It has to be refused by range, not wrapped. The text "17080" is refused for its type,
    // although it could be converted.
    const struct {
        const char* name;
        EncodableValue port;
        EncodableValue secret;
    } cases[] = {
        {"no port", {}, "s3cret"},
        {"port beyond 65535", 65536 + 17080, "s3cret"},
        {"port as text", "17080", "s3cret"},
        {"empty secret", 20000, ""},
    };
    for (const auto& c : cases) {
        // A fresh interface for each case keeps an attachment or status of one from hiding the
        // result of the next.
        MacCore mac;
        auto state = FakeVpnHost::extensionState("connected");
        // A null port means that the key is left out of the map altogether.
        if (!c.port.isNull())
            state.insert("port", c.port);
        state.insert("secret", c.secret);
        mac.host.setState(state);
        ASSERT_EQ(mac.setup(), QString()) << c.name;
        // The setup itself succeeds: a tunnel that cannot be controlled is shown as stopped with a
        // reason, and the app can go on.
        EXPECT_EQ(mac.latest(), CoreStatus::stopped(std::nullopt, QStringLiteral("The saved VPN control credentials are missing.")))
            << c.name;
        EXPECT_TRUE(mac.core->isSingleChannel()) << c.name;
        // No part of the credentials is kept, not even a valid port that came with an empty
        // secret.
        EXPECT_EQ(mac.core->tunnelPort(), std::nullopt) << c.name;
    }
}

TEST(CoreInterfaceMacOSTest, WaitingForApprovalShowsTheHostsMessageAndFailsTheStart) {
    MacCore mac;
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(true)));
    // Holding the reply keeps the start pending, so the host can report that it waits for approval
    // while the call is still open.
    mac.host.hold("start");
    auto start = probe(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    // Once the host holds the call, the start has passed its own steps and the starting status is
    // out.
    ASSERT_TRUE(waitUntil([&] { return mac.host.held("start") == 1; }));
    EXPECT_EQ(mac.latest(), CoreStatus::starting());

    const QString allow = QStringLiteral("Allow the VPN extension in System Settings, then connect again.");
    mac.host.pushState(with(FakeVpnHost::extensionState("disconnected", "waitingForApproval"), "message", allow));
    ASSERT_TRUE(waitUntil([&] { return mac.latest().is<CoreStopped>(); }));
    // While the start is still pending, the message is shown without an alert; the alert comes
    // only with the failure itself.
    EXPECT_EQ(mac.latest(), CoreStatus::stopped(std::nullopt, allow));

    // The held call now ends with the host's error, as it would when approval is still missing.
    mac.host.release("start", platform::MethodError{"MACOS_VPN_APPROVAL_REQUIRED", allow, {}});
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    ASSERT_TRUE(start->exception);
    // Rethrowing gives access to the error code, which the plain text would not show. An exception
    // of another type fails the test.
    try {
        std::rethrow_exception(start->exception);
    } catch (const platform::MethodErrorException& error) {
        EXPECT_EQ(error.error().code, "MACOS_VPN_APPROVAL_REQUIRED");
    } catch (...) {
        ADD_FAILURE() << "not a channel error";
    }
    // The same message is published again, now with the startFailed alert.
    EXPECT_EQ(mac.latest(), CoreStatus::stopped(CoreAlert::startFailed, allow));
    // A failed start also makes exactly one client change.
    EXPECT_EQ(mac.clientChanges, 1);
}

TEST(CoreInterfaceMacOSTest, FailedActivationPublishesNothingUntilTheStartFails) {
    MacCore mac;
    // The exact list of statuses below leaves no room for a late report from the foreground core,
    // so that report has to be heard before counting starts.
    ASSERT_EQ(mac.setupAndHearForeground(), QString());
    // The host answers with success although the activation failed, so the start has to read the
    // returned state to find out.
    mac.host.script("start", [](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(FakeVpnHost::extensionState("disconnected", "failed"));
    });
    await(mac.core->setOptions(MacCore::options(true)));
    // Marks where the statuses of this start begin; mid(before) later cuts off those of the setup.
    const auto before = mac.statuses.size();
    auto start = probe(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    EXPECT_EQ(thrownText(start), "The system did not connect the VPN.");
    const QList<CoreStatus> published = mac.statuses.mid(before);
    // The whole list is compared, so an extra stop published for the failed activation, ahead of
    // the start's own failure, would be caught.
    EXPECT_EQ(published,
              (QList<CoreStatus>{
                  CoreStatus::starting(),
                  CoreStatus::stopped(CoreAlert::startFailed, QStringLiteral("The system did not connect the VPN."))}));
}

TEST(CoreInterfaceMacOSTest, VpnAskedWithoutTheHostsVpnIsRefused) {
    MacCore mac;
    // Unavailable VPN does not fail the setup, since proxy modes work without it; only what needs
    // the VPN is refused.
    mac.host.setState(with(FakeVpnHost::extensionState("disconnected"), "available", false));
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(true)));
    auto start = probe(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    EXPECT_EQ(thrownText(start), "VPN is unavailable in this build. Proxy modes are available.");
    // Installing the service is refused for the same reason and with the same text as the start.
    auto install = probe(mac.core->installAdminBgService());
    ASSERT_TRUE(waitUntil([&] { return install->done; }));
    EXPECT_EQ(thrownText(install), "VPN is unavailable in this build. Proxy modes are available.");
}

TEST(CoreInterfaceMacOSTest, AForegroundCoreThatDoesNotAnswerStopFailsWithinTheStopsLimits) {
    MacCore mac;
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(false)));
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    // The signals below need the process id. SIGSTOP freezes the companion but leaves its
    // connections open, so a call gets neither an answer nor an error and only the time limit can
    // end it.
    const auto pid = static_cast<pid_t>(mac.core->currentProcess()->pid());

    // A full stop waits 2 s for the foreground core.
    ::kill(pid, SIGSTOP);
    auto stop = probe(mac.core->stop());
    // The clock is under the test's control, so the limit must be registered before time is moved;
    // an advance made too early would pass unnoticed and the stop would hang.
    ASSERT_TRUE(waitUntil([&] { return mac.clock.nextDueIn() == 2000ms; }, 10000));
    EXPECT_FALSE(stop->done);
    mac.clock.advance(2000ms);
    ASSERT_TRUE(waitUntil([&] { return stop->done; }));
    EXPECT_EQ(thrownText(stop), "timed out after 2000 ms");

    // The quiet stop before a start waits 5 s, and the start fails with it.
    auto start = probe(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    // Waiting for exactly 5000 ms also tells this limit apart from the 2000 ms one of the full
    // stop.
    ASSERT_TRUE(waitUntil([&] { return mac.clock.nextDueIn() == 5000ms; }, 10000));
    // 4999 ms must not end the start, and 1 ms more makes the full 5000. This pins the limit from
    // both sides.
    mac.clock.advance(4999ms);
    // Queued events have to run first, otherwise an early end would not show in done yet.
    testsupport::drainEvents();
    EXPECT_FALSE(start->done);
    mac.clock.advance(1ms);
    // With the start over, the companion is resumed, because a frozen process cannot react to a
    // request to exit during teardown.
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    ::kill(pid, SIGCONT);
    EXPECT_EQ(thrownText(start), "timed out after 5000 ms");
    // The quiet stop's timeout becomes the start's own failure, with the alert and the same text.
    EXPECT_EQ(mac.latest(), CoreStatus::stopped(CoreAlert::startFailed, QStringLiteral("timed out after 5000 ms")));
}

TEST(CoreInterfaceMacOSTest, TheServicePathStopsItsEngineAndReloadsInPlace) {
    TunnelCore tunnel;
    MacCore mac;
    mac.host.setState(FakeVpnHost::serviceState("disconnected"));
    // The host's service starts its engine before it says connected.
    const auto [code, error] = tunnel.service.tunnel({QStringLiteral("connect"), [&] {
                                                          // The lambda runs on the spot: it writes the request
                                                          // file and hands its path to the connect command as
                                                          // the last word.
                                                          const QString file = mac.root.path() + "/request.json";
                                                          writeFile(file, tunnelRequest(directConfig()));
                                                          return file;
                                                      }()});
    ASSERT_EQ(code, 0) << error.toStdString();
    mac.host.script("start", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(tunnel.connected(FakeVpnHost::serviceState("connected")));
    });
    // The handler only reports the disconnect. The engine in the service is stopped by the
    // interface itself, which the log and the engine status below confirm.
    mac.host.script("stop", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(FakeVpnHost::serviceState("disconnected"));
    });
    ASSERT_EQ(mac.setup(), QString());
    // reloadManaged has three answers: nullopt when the host runs no tunnel, true when the core
    // was reloaded in place, and false when the caller has to restart it.
    EXPECT_EQ(await(mac.core->reloadManaged(mac.config(), "p", false)), std::nullopt) << "not run by the host";

    await(mac.core->setOptions(MacCore::options(true)));
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    EXPECT_EQ(mac.latest(), CoreStatus::started());
    EXPECT_EQ(await(mac.core->reloadManaged(mac.config(), "p", false)), std::optional<bool>(true));
    // A reload in place must leave the engine running.
    EXPECT_EQ(tunnel.service.engineStatus(), "started");

    // Created after the start, so the lines of its quiet stop are not among those of the full
    // stop.
    StopLog log;
    EXPECT_TRUE(await(mac.core->stop()));
    // The order matters: the engine goes first through its own channel, then the host is told, and
    // only after that are the channel and the foreground core shut down. With the channel closed
    // first, the engine could not be reached.
    EXPECT_EQ(log.lines, (QStringList{"stop: AdminBg.Stop ok in Nms", "stop: native stop in Nms (engineStopped=true)",
                                      "stop: channel shutdown in Nms", "stop: fg stop in Nms", "stop: TOTAL Nms"}));
    EXPECT_EQ(tunnel.service.engineStatus(), "stopped");
    // The host is told that the engine has already stopped, the same engineStopped=true that the
    // log shows.
    EXPECT_EQ(mac.host.calls().last().arguments, EncodableValue(EncodableMap{{"engineStopped", true}}));
    EXPECT_EQ(mac.latest(), CoreStatus::stopped());
    EXPECT_TRUE(mac.core->isSingleChannel());
}

TEST(CoreInterfaceMacOSTest, TheExtensionReloadsByRestarting) {
    TunnelCore tunnel;
    MacCore mac;
    // Being connected at setup is enough for the tunnel to be taken over, so this test needs no
    // start of its own.
    mac.host.setState(tunnel.connected(FakeVpnHost::extensionState("connected")));
    ASSERT_EQ(mac.setup(), QString());
    await(mac.core->setOptions(MacCore::options(true)));
    // False and not nullopt: the host does run the tunnel, but the extension cannot reload in
    // place.
    EXPECT_EQ(await(mac.core->reloadManaged(mac.config(), "p", false)), std::optional<bool>(false));
}

TEST(CoreInterfaceMacOSTest, InstallingTheServiceReportsWhyItIsNotReady) {
    // An empty expected text stands for an install that succeeds.
    const struct {
        const char* name;
        std::optional<platform::MethodError> installError;
        bool readyAfterwards;
        const char* expected;
    } cases[] = {
        {"installed and ready", std::nullopt, true, ""},
        {"installed, not ready", std::nullopt, false,
         "The VPN service was installed but is not ready yet. Try connecting again."},
        {"refused", platform::MethodError{"MACOS_VPN", "Couldn't install the VPN service: denied", {}}, false,
         "Couldn't install the VPN service: denied"},
    };
    for (const auto& c : cases) {
        MacCore mac;
        mac.host.setState(FakeVpnHost::serviceState("disconnected", false));
        ASSERT_EQ(mac.setup(), QString());
        // The host's state changes before the reply goes out, so a readiness check made after the
        // reply sees the new state. In the opposite order it could still read the old one.
        mac.host.script("installTunnelService", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
            // A refused install leaves the state untouched, so the service stays not ready.
            if (c.installError)
                return reply.error(*c.installError);
            mac.host.setState(FakeVpnHost::serviceState("disconnected", c.readyAfterwards));
            reply.success();
        });
        auto install = probe(mac.core->installAdminBgService());
        ASSERT_TRUE(waitUntil([&] { return install->done; })) << c.name;
        EXPECT_EQ(thrownText(install), c.expected) << c.name;
        // A successful reply alone does not make the service ready; the state reported afterwards
        // decides.
        EXPECT_EQ(mac.core->serviceReady(), c.readyAfterwards) << c.name;
    }
}

TEST(CoreInterfaceMacOSTest, ACompanionDyingInAppIsAFailedStart) {
    MacCore mac;
    ASSERT_EQ(mac.setupAndHearForeground(), QString());
    // The count is taken after the foreground core's first report, so a status arriving late
    // cannot be mistaken for one caused by the exit.
    const auto heard = mac.statuses.size();
    // The handler is called directly, and the companion itself keeps running. This lets the start
    // below use it as usual.
    mac.core->onCoreProcessExited(QStringLiteral("The core stopped unexpectedly (exit code 2)."));
    EXPECT_EQ(mac.statuses.size(), heard) << "already stopped: nothing to add";
    await(mac.core->setOptions(MacCore::options(false)));
    await(mac.core->startManaged(mac.config(), QStringLiteral("p"), false));
    // The same call as above now meets a running core and is published as a failed start, with the
    // exit text as its message.
    mac.core->onCoreProcessExited(QStringLiteral("The core stopped unexpectedly (exit code 2)."));
    EXPECT_EQ(mac.latest(), CoreStatus::stopped(CoreAlert::startFailed,
                                                QStringLiteral("The core stopped unexpectedly (exit code 2).")));
}

TEST(CoreInterfaceMacOSTest, AHostWithoutTheVpnChannelFailsTheFirstSetupUntilItAnswers) {
    MacCore mac;
    mac.host.script("initialize", [](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.error("MACOS_VPN", "not yet");
    });
    // Goes to the core's own setup, so the failure can be kept and examined, and allows it much
    // more time than other waits.
    auto first = probe(mac.core->setup(mac.directories, false, 1));
    ASSERT_TRUE(waitUntil([&] { return first->done; }, 30000));
    EXPECT_EQ(thrownText(first), "MACOS_VPN: not yet");
    // A failed setup must not leave a subscription to the host's status channel behind.
    EXPECT_FALSE(mac.host.listening());

    // The reply reads the host's state when the call arrives, not when the script is set.
    mac.host.script("initialize", [&](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.success(mac.host.state());
    });
    ASSERT_EQ(mac.setup(), QString());
    // Two calls in all: the failed setup asked once, and the second asked again instead of reusing
    // the first result.
    EXPECT_EQ(mac.host.count("initialize"), 2);
    EXPECT_TRUE(waitUntil([&] { return mac.host.listening(); }));
}

} // namespace
