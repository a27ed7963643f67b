/*
 * Exercises the controller as its channel callers do: a method call goes in, a reply arrives
 * later, and the state map shows the result. A shell script plays the host program and logs when
 * each command begins and ends, which lets the tests tell whether a child ran, and in what order,
 * apart from what the replies say. Replies are not there when call() returns, so each test waits
 * for arrived() before it reads one, and tests that need a ready service first wait for
 * probedReady().
 */
#include "host_test_support.h"
#include "tunnel_service/tunnel_service_controller.h"
#include "wait.h"

#include <unistd.h>

using namespace std::chrono_literals;
using hosttest::Answer;
using hosttest::readAll;
using hosttest::writeScript;
using testsupport::waitUntil;

namespace {

// The host program stand-in logs every tunnel command; "connect" runs the body the test gives it.
class TunnelServiceControllerTest : public ::testing::Test {
protected:
    hosttest::FakeService service;
    QTemporaryDir dir;
    QString log = dir.filePath(QStringLiteral("calls"));
    // Declared after service and dir, so it is destroyed before the listener and files it works
    // with.
    std::unique_ptr<host::TunnelServiceController> controller;
    int events = 0;

    void make(const QString& connectBody = QStringLiteral("exit 0"), bool withScript = true) {
        // Build id questions are answered before any logging, because probes ask them too and
        // would otherwise mix into the log. A connect body that calls exit leaves no "end connect"
        // line. Both values go into one arg() call, so a percent sign inside the body is not taken
        // for a placeholder.
        const QString program = writeScript(dir.filePath(QStringLiteral("quillmarsh")), QStringLiteral(R"(
[ "$2" = build-id ] && { echo build-7; exit 0; }
echo "begin $2" >> '%1'
if [ "$2" = connect ]; then %2
fi
echo "end $2" >> '%1')")
                                                                                            .arg(log, connectBody));
        host::TunnelServiceSetup setup;
        setup.executable = program;
        // An empty path stands for a build that comes without the service.
        setup.installScript = withScript ? writeScript(dir.filePath(QStringLiteral("install.sh")), QStringLiteral("exit 0"))
                                         : QString();
        setup.endpoint = {service.dataDir(), service.port(), ::getuid()};
        setup.commandLimits = {.connect = 5s, .other = 2s, .terminateGrace = 500ms, .buildId = 2s};
        setup.installLimits = {2, 10ms, 5s};
        controller = std::make_unique<host::TunnelServiceController>(setup);
        controller->onStateChanged = [this] { ++events; };
    }

    std::shared_ptr<Answer> call(const QString& method, platform::EncodableValue arguments = {}) {
        // The reply callback shares ownership of the answer, so a reply that comes after the test
        // has let go of it still writes to live memory.
        auto answer = std::make_shared<Answer>();
        controller->handle({method, std::move(arguments)},
                           platform::MethodResultReply([answer](platform::MethodResult result) { answer->result = result; }));
        return answer;
    }
    // The smallest set of arguments the tests use for a start that is accepted.
    static platform::EncodableMap startArguments() {
        return {{QStringLiteral("configContent"), QStringLiteral("{}")}, {QStringLiteral("settingsJSON"), QString()}};
    }
    bool probedReady() {
        return waitUntil([&] { return controller->state().value(u"serviceReady").toBool(); });
    }
};

} // namespace

TEST_F(TunnelServiceControllerTest, TheStateMapReportsTheServiceAndOffersItsSecretOnlyOnItsOwnPort) {
    make();
    ASSERT_TRUE(probedReady());
    const platform::EncodableMap state = controller->state();
    EXPECT_EQ(state.value(u"available"), platform::EncodableValue(true));
    EXPECT_EQ(state.value(u"tunnelService"), platform::EncodableValue(true));
    EXPECT_EQ(state.value(u"status"), platform::EncodableValue("disconnected"));
    EXPECT_EQ(state.value(u"activation"), platform::EncodableValue("idle"));
    EXPECT_EQ(state.value(u"port"), platform::EncodableValue(static_cast<int>(service.port())));
    EXPECT_EQ(state.value(u"secret"), platform::EncodableValue(QString(44, QLatin1Char('s'))));
    EXPECT_FALSE(state.contains(u"message"));
    EXPECT_FALSE(state.contains(u"proxyThroughTunnel"));
    EXPECT_GE(events, 1); // the probe's first answer changed the state

    service.listener.close(); // and someone else could now take the port
    // The key has to vanish from the map, not just lose its value, hence the test with contains().
    ASSERT_TRUE(waitUntil([&] { return !controller->state().contains(u"secret"); }));
    EXPECT_EQ(controller->state().value(u"serviceReady"), platform::EncodableValue(false));
}

TEST_F(TunnelServiceControllerTest, ABuildWithoutTheServiceStillDisconnects) {
    make(QStringLiteral("exit 0"), /*withScript=*/false);
    const platform::EncodableMap state = controller->state();
    EXPECT_EQ(state.value(u"available"), platform::EncodableValue(false));
    EXPECT_EQ(state.value(u"tunnelService"), platform::EncodableValue(false));
    const QString missing = QString::fromLatin1(host::service_text::missingFromBuild);
    // Both methods are refused with the same error. Stop, below, still runs the disconnect child,
    // and an unknown method is answered as not implemented instead of with an error.
    for (const char* method : {"start", "installTunnelService"}) {
        auto answer = call(QString::fromLatin1(method), startArguments());
        ASSERT_TRUE(waitUntil([&] { return answer->arrived(); }));
        EXPECT_EQ(answer->error(), (platform::MethodError{QStringLiteral("MACOS_VPN"), missing, {}}));
    }
    auto stopped = call(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return stopped->arrived(); }));
    EXPECT_EQ(stopped->map().value(u"status"), platform::EncodableValue("disconnected"));
    EXPECT_TRUE(readAll(log).contains(QStringLiteral("end disconnect")));
    auto bogus = call(QStringLiteral("bogus"));
    ASSERT_TRUE(waitUntil([&] { return bogus->arrived(); }));
    EXPECT_TRUE(bogus->notImplemented());
}

TEST_F(TunnelServiceControllerTest, StartConnectsAndAFailedStartLeavesItsTextForTheNextState) {
    // The script refuses only while the file "refuse" exists, so one controller can first succeed
    // and later fail.
    make(QStringLiteral(R"([ -f '%1' ] && { echo 'the core refused the configuration' >&2; exit 1; })")
             .arg(dir.filePath(QStringLiteral("refuse"))));
    ASSERT_TRUE(probedReady());
    auto started = call(QStringLiteral("start"), startArguments());
    ASSERT_TRUE(waitUntil([&] { return started->arrived(); }));
    EXPECT_EQ(started->map().value(u"status"), platform::EncodableValue("connected"));

    hosttest::writeText(dir.filePath(QStringLiteral("refuse")), "1");
    // Counted just before the call: the failure must reach the caller through the reply and the
    // next state map alone.
    const int eventsBefore = events;
    auto refused = call(QStringLiteral("start"), startArguments());
    ASSERT_TRUE(waitUntil([&] { return refused->arrived(); }));
    EXPECT_EQ(refused->error()->message, QStringLiteral("the core refused the configuration"));
    EXPECT_EQ(events, eventsBefore); // no event for a failed start
    EXPECT_EQ(controller->state().value(u"status"), platform::EncodableValue("disconnected"));
    EXPECT_EQ(controller->state().value(u"message"),
              platform::EncodableValue("the core refused the configuration"));

    // A map with unusable values and an argument that is no map at all are told apart by their
    // texts: here the configuration is a number and the settings are absent.
    auto incomplete = call(QStringLiteral("start"), platform::EncodableMap{{QStringLiteral("configContent"), 5}});
    ASSERT_TRUE(waitUntil([&] { return incomplete->arrived(); }));
    EXPECT_EQ(incomplete->error()->message, QString::fromLatin1(host::tunnel_text::incomplete));
    auto notAMap = call(QStringLiteral("start"), QStringLiteral("{}"));
    ASSERT_TRUE(waitUntil([&] { return notAMap->arrived(); }));
    EXPECT_EQ(notAMap->error()->message, QString::fromLatin1(host::service_text::missingConfiguration));
}

TEST_F(TunnelServiceControllerTest, AStopDuringAConnectCancelsItThenDisconnects) {
    // The sleep outlasts the 5 s connect limit, so the cancelled text below shows that the stop
    // ended the child and not the timeout.
    make(QStringLiteral("sleep 30"));
    ASSERT_TRUE(probedReady());
    auto started = call(QStringLiteral("start"), startArguments());
    // The stop must meet a running child, so the test waits until the script has logged its start.
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains(QStringLiteral("begin connect")); }));
    std::vector<QString> order;
    auto stopped = call(QStringLiteral("stop"));
    // The status changes within the call itself, before any reply has arrived.
    EXPECT_EQ(controller->state().value(u"status"), platform::EncodableValue("disconnecting"));
    ASSERT_TRUE(waitUntil([&] {
        if (started->arrived() && order.empty())
            order.push_back(QStringLiteral("start"));
        if (stopped->arrived() && order.size() == 1)
            order.push_back(QStringLiteral("stop"));
        return order.size() == 2;
    }));
    EXPECT_EQ(started->error()->message, QString::fromLatin1(host::tunnel_text::cancelled));
    EXPECT_EQ(stopped->map().value(u"status"), platform::EncodableValue("disconnected"));
    EXPECT_TRUE(readAll(log).contains(QStringLiteral("end disconnect")));
}

TEST_F(TunnelServiceControllerTest, EngineStoppedSkipsTheChildOnStopOnly) {
    make();
    // Only a stop with a boolean true skips the child. The same flag on reset, the text "true" and
    // a missing flag all leave the disconnect running; runsChild lists the expected result for
    // each row by index.
    const std::pair<const char*, platform::EncodableValue> cases[] = {
        {"stop", platform::EncodableMap{{QStringLiteral("engineStopped"), true}}},
        {"reset", platform::EncodableMap{{QStringLiteral("engineStopped"), true}}},
        {"stop", platform::EncodableMap{{QStringLiteral("engineStopped"), QStringLiteral("true")}}},
        {"stop", platform::EncodableMap{}},
    };
    const bool runsChild[] = {false, true, true, true};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A fresh log for each case, or the disconnect of an earlier one would be found again.
        QFile::remove(log);
        auto answer = call(QString::fromLatin1(cases[i].first), cases[i].second);
        ASSERT_TRUE(waitUntil([&] { return answer->arrived(); }));
        EXPECT_EQ(answer->map().value(u"status"), platform::EncodableValue("disconnected"));
        EXPECT_EQ(readAll(log).contains(QStringLiteral("disconnect")), runsChild[i]);
    }
}

TEST_F(TunnelServiceControllerTest, StartsRunOneAfterAnother) {
    // The body keeps the first child alive while the second start is already waiting, and has no
    // exit, so the end lines are logged. Overlapping starts would show as two begin lines in a
    // row.
    make(QStringLiteral("sleep 0.2"));
    ASSERT_TRUE(probedReady());
    auto first = call(QStringLiteral("start"), startArguments());
    auto second = call(QStringLiteral("start"), startArguments());
    // Two children of the program, one after the other: under a loaded machine each start takes seconds.
    ASSERT_TRUE(waitUntil([&] { return first->arrived() && second->arrived(); }, 30000));
    EXPECT_EQ(readAll(log), QStringLiteral("begin connect\nend connect\nbegin connect\nend connect\n"));
}
