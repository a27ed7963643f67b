/*
 * Checks how the core service turns answers, failures and silence of the core into results,
 * statuses, log lines and restart signals. The tests build the service through the fixture, set it
 * up against a running companion, and then break one thing: the process, the background client,
 * the options call or a status stream. Waits on real work poll with waitUntil, while the service's
 * own timeouts move only when a test advances the fake clock. Order matters throughout: faults are
 * put in place before the call that meets them, and counters are compared with values read just
 * before. Two small tests at the end check plain mappings without a service.
 */
#include "core_service_fixture.h"
#include "core/logger/log_record.h"
#include "core/logger/logger.h"
#include "korvanecore/grpc_errors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

using namespace std::chrono_literals;

namespace testsupport {
namespace {

// Searches from the newest status back, so the latest failure wins. Without one it gives a plain
// stopped status, which has no alert, and the caller notices the miss by checking for the alert.
CoreStatus stoppedWithAlert(const std::vector<CoreStatus>& statuses) {
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
        if (const auto* stopped = std::get_if<CoreStopped>(&it->value()); stopped && stopped->alert)
            return *it;
    return CoreStatus::stopped();
}

// A failure of another kind gives a text that says so, which makes the comparison in the test fail
// with a readable message.
QString connectionErrorText(const ConnectionFailure& failure) {
    const auto* unexpected = std::get_if<UnexpectedConnectionFailure>(&failure.value());
    if (!unexpected)
        return QStringLiteral("not an unexpected failure: ") + failure.toString();
    return platform::Error{unexpected->error, {}}.message();
}

// The service's own log lines, "<level> <message>", while alive.
struct ServiceLog {
    // Declared before the subscription, whose listener appends to it: the list exists before the
    // first record can arrive and outlives the listener. The listener holds this object's address,
    // so a log has to stay where it was made.
    QStringList lines;
    platform::Subscription subscription = processLogRoot().listen([this](const LogRecord& record) {
        if (record.loggerName.endsWith(u"KorvaneCoreService"))
            lines << record.level.shortName() + u' ' + record.message;
    });
    // Matches the beginning of a line, level included, so "error" alone finds lines of that level
    // whatever their message.
    bool has(const QString& start) const {
        return std::ranges::any_of(lines, [&](const QString& line) { return line.startsWith(start); });
    }
};

using KorvaneCoreServiceTest = CoreServiceFixture;

TEST_F(KorvaneCoreServiceTest, StartBeforeAnyOptionsFailsAndEndsStopped) {
    makeService();
    ASSERT_TRUE(run(service->setup()).has_value());
    recordStatuses();

    // No changeOptions call came before, so the interface has nothing to start with. Its exception
    // arrives as an unexpected connection failure rather than leaving the task.
    const auto result = run(service->start(writeConfig(), QStringLiteral("config"), false));

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(connectionErrorText(result.error()), QStringLiteral("Apply connection options before starting the core."));
    EXPECT_EQ(service->currentStatus(), CoreStatus::stopped());
    EXPECT_TRUE(lastStatusIs(CoreStatus::stopped()));
}

TEST_F(KorvaneCoreServiceTest, OptionsWhileTheCoreIsDownCountAndALaterStartUsesThem) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    await(core->shutdown()); // the companion is gone: the options call meets UNAVAILABLE

    // The interface throws code 14 here, and the service counts that as success: with no core to
    // tell, the options only have to be there for the next start.
    EXPECT_TRUE(run(service->changeOptions(SingboxConfigOption())).has_value());

    ASSERT_TRUE(run(service->setup()).has_value()); // brings a companion up again
    recordStatuses();
    const auto started = run(service->start(writeConfig(), QStringLiteral("config"), false));
    EXPECT_TRUE(started.has_value()) << (started ? QString() : started.error().toString()).toStdString();
    EXPECT_TRUE(scripted->lastOptions.has_value());
    EXPECT_TRUE(waitUntil([&] { return service->currentStatus() == CoreStatus::started(); }));
    // The counter runs from makeService on, so a value of 1 also shows that neither of the two
    // setups raised the signal.
    EXPECT_EQ(restarts, 1); // raised by the start
}

TEST_F(KorvaneCoreServiceTest, OnlyUnavailableCountsAsSuccessForOptions) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    struct Case {
        int code;
        bool succeeds;
    };
    // In gRPC's numbering 14 is UNAVAILABLE, 13 INTERNAL and 2 UNKNOWN. The companion stays up
    // throughout, so the outcome depends on the code alone: 14 gives a successful result, while 13
    // and 2 leave the task as an exception.
    for (const Case& c : {Case{14, true}, Case{13, false}, Case{2, false}}) {
        // The interface throws this before it contacts the companion, and each round overwrites
        // the error of the previous one.
        scripted->setOptionsError = GrpcCallError{c.code, QStringLiteral("refused")};
        // A probe keeps an exception for inspection, which this loop needs because two of its
        // three cases end with one.
        auto outcome = probe(service->changeOptions(SingboxConfigOption())());
        ASSERT_TRUE(waitUntil([&] { return outcome->done; })) << c.code;
        EXPECT_EQ(outcome->exception == nullptr, c.succeeds) << c.code;
        if (c.succeeds) {
            EXPECT_TRUE(outcome->value && outcome->value->has_value()) << c.code;
        }
    }
}

TEST_F(KorvaneCoreServiceTest, StatusBeforeSetupEndsWithTheUnsetClientAndAfterSetupReplaysTheLatest) {
    makeService();
    std::vector<CoreStatus> early;
    int errors = 0;
    bool ended = false;
    auto before = service->watchStatus().listen([&](const CoreStatus& status) { early.push_back(status); },
                                                [&](const platform::Error&) { ++errors; }, [&] { ended = true; });
    // Nothing ran the event loop since listen, so the error and the end must have been delivered
    // inside that call.
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(ended);

    ASSERT_TRUE(run(service->setup()).has_value());
    std::vector<CoreStatus> later;
    auto after = service->watchStatus().listen([&](const CoreStatus& status) { later.push_back(status); });
    // Again no wait: a watcher that comes after setup gets the current status while it subscribes,
    // not at the next change.
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front(), service->currentStatus());
}

TEST_F(KorvaneCoreServiceTest, GroupWatchersBeforeSetupEndWithoutValues) {
    makeService();
    int values = 0;
    int ends = 0;
    // The empty argument is the error handler. Unlike the status stream before setup, these
    // streams simply end, and they do so during listen.
    auto groups = service->watchGroup().listen([&](const auto&) { ++values; }, {}, [&] { ++ends; });
    auto active = service->watchActiveGroups().listen([&](const auto&) { ++values; }, {}, [&] { ++ends; });
    EXPECT_EQ(values, 0);
    EXPECT_EQ(ends, 2);
}

TEST_F(KorvaneCoreServiceTest, ActiveGroupsAfterStartBeginWithAnEmptyList) {
    makeService();
    ASSERT_TRUE(run(service->setup()).has_value());
    ASSERT_TRUE(run(service->changeOptions(SingboxConfigOption())).has_value());
    ASSERT_TRUE(run(service->start(writeConfig(), QStringLiteral("config"), false)).has_value());
    std::vector<kcore::OutboundGroupList> lists;
    auto active = service->watchActiveGroups().listen([&](const kcore::OutboundGroupList& list) { lists.push_back(list); });
    // The empty list is there as soon as listen returns, so a watcher can draw something before
    // the core answers. The core's groups follow later; the configuration's "proxy" selector is
    // what makes that later list non-empty.
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.front().items_size(), 0);
    EXPECT_TRUE(waitUntil([&] { return lists.size() >= 2 && lists.back().items_size() > 0; }));
}

TEST_F(KorvaneCoreServiceTest, ProxyModesKeepOneLogListener) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    // While the foreground and background clients are the same, one listener covers both. A second
    // one on the same core would be redundant, so the background key has to stay free, before and
    // after the start.
    EXPECT_TRUE(service->hasSubscription(QStringLiteral("fgLogListener")));
    EXPECT_FALSE(service->hasSubscription(QStringLiteral("bgLogListener")));

    ASSERT_TRUE(run(service->changeOptions(SingboxConfigOption())).has_value());
    ASSERT_TRUE(run(service->start(writeConfig(), QStringLiteral("config"), false)).has_value());
    EXPECT_TRUE(service->hasSubscription(QStringLiteral("fgLogListener")));
    EXPECT_FALSE(service->hasSubscription(QStringLiteral("bgLogListener")));

    // Read after the start, because a start raises the signal too. The client change then has to
    // add exactly one.
    const int before = restarts;
    scripted->useSeparateBackgroundClient(); // a client change: a second core now carries the traffic
    EXPECT_TRUE(service->hasSubscription(QStringLiteral("bgLogListener")));
    EXPECT_EQ(restarts, before + 1);
}

// The wait is given up, not the stop: the core may still run, so the stop fails and nothing says "stopped".
TEST_F(KorvaneCoreServiceTest, AStopOutlastingTwelveSecondsIsGivenUpAndFails) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    ASSERT_TRUE(run(service->changeOptions(SingboxConfigOption())).has_value());
    ASSERT_TRUE(run(service->start(writeConfig(), QStringLiteral("config"), false)).has_value());
    recordStatuses();
    // Let the start settle first, so that the status checked after the stop is not one still on
    // its way from the start.
    ASSERT_TRUE(waitUntil([&] { return !service->currentStatus().is<CoreStarting>(); }));
    ServiceLog log;
    // The interface now parks inside stop before it publishes anything, so a stopping or stopped
    // status seen below could only come from the service. TearDown lets the parked call go.
    scripted->holdStop = true;

    auto stopping = probe(service->stop()());
    // Both conditions are needed before time moves: the stop has reached the interface, and the
    // service has armed its 12 s timer. Advancing earlier would use up the time before the timer
    // exists.
    ASSERT_TRUE(waitUntil([&] { return scripted->stops == 1 && clock.nextDueIn() == 12000ms; }));
    clock.advance(11999ms);
    // Gives a stop that completed too early the chance to show itself; without this the next check
    // could pass just because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping->done);
    EXPECT_FALSE(service->currentStatus().is<CoreStopped>());

    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return stopping->done; }));
    // The timeout is reported as an error value of the task, not as an exception.
    ASSERT_EQ(stopping->exception, nullptr);
    ASSERT_FALSE(stopping->value->has_value());
    EXPECT_EQ(stopping->value->error(), QStringLiteral("The core did not stop within 12 s and may still be running."));
    EXPECT_TRUE(log.has(QStringLiteral("warn managed core stop timed out after 12s"))) << log.lines.join(u'\n').toStdString();
    EXPECT_FALSE(service->currentStatus().is<CoreStopped>());
    EXPECT_FALSE(lastStatusIs(CoreStatus::stopped()));
}

// A hot reload the core cannot apply falls back to a restart, whose outcome is the reload's.
struct HotReloadCase {
    // Becomes the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    bool coreGone; // HotReload meets UNAVAILABLE, else the core refuses it
    // Text the interface throws when the restart tries to start; empty lets the restart succeed.
    std::optional<QString> startError;
    // The beginning of the expected log line, starting with its level.
    QString logged;
};

class HotReloadFallbackTest : public CoreServiceFixture, public ::testing::WithParamInterface<HotReloadCase> {};

TEST_P(HotReloadFallbackTest, RestartsAndGivesTheRestartsOutcome) {
    // No start comes before the reload, so a living core refuses it because nothing is running.
    // For "CallFailed" the background client meets a dead port instead: the call gives code 14, a
    // warning is logged, the restart succeeds, and both starts and the restart signal go up by
    // one.
    const HotReloadCase& c = GetParam();
    const ClosedLoopbackPort deadPort;
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    ASSERT_TRUE(run(service->changeOptions(SingboxConfigOption())).has_value());
    if (c.coreGone)
        scripted->loseBackgroundCore(deadPort.port());
    // Set after the options went through, so it affects only the start inside the restart.
    scripted->startError = c.startError;
    recordStatuses();
    ServiceLog log;
    const int restartsBefore = restarts;

    const auto result = run(service->reload(writeConfig(), QStringLiteral("config"), false));

    EXPECT_TRUE(log.has(c.logged)) << log.lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("debug restarting"))) << log.lines.join(u'\n').toStdString();
    // A failed restart hands its own error on, not the one of the reload. The status carries the
    // same text without an alert, and no restart is signalled because no new core came up.
    if (c.startError) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *c.startError);
        EXPECT_EQ(service->currentStatus(), CoreStatus::stopped(std::nullopt, *c.startError));
        EXPECT_EQ(restarts, restartsBefore);
    } else {
        EXPECT_TRUE(result.has_value()) << (result ? QString() : result.error()).toStdString();
        EXPECT_EQ(scripted->starts, 1);
        EXPECT_EQ(restarts, restartsBefore + 1);
    }
}

// The gRPC texts are cut off after the code, since the rest of the message depends on the library
// and the system. The last argument turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, HotReloadFallbackTest,
    ::testing::Values(
        HotReloadCase{"Refused", false, std::nullopt,
                      QStringLiteral("info hot reload not applied, restarting: INSTANCE_NOT_STARTED the core is not running")},
        HotReloadCase{"CallFailed", true, std::nullopt,
                      QStringLiteral("warn hot reload failed, restarting: gRPC Error (code: 14")},
        HotReloadCase{"CallAndRestartFailed", true, QStringLiteral("the new core did not come up"),
                      QStringLiteral("warn hot reload failed, restarting: gRPC Error (code: 14")}),
    [](const ::testing::TestParamInfo<HotReloadCase>& param) { return std::string(param.param.name); });

TEST_F(KorvaneCoreServiceTest, ValidateSetsTheCoreUpOnceMoreWhenTheCallFails) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    // Setup already succeeded, so the service believes it has a core; the first validation call is
    // the one that finds it gone.
    await(core->shutdown());
    const QString temp = writeConfig();
    const QString config = QDir(root.path()).filePath(QStringLiteral("profile.json"));

    // The first path is where the accepted configuration ends up, the second is the file to be
    // checked.
    const auto result = run(service->validateConfigByPath(config, temp));

    EXPECT_TRUE(result.has_value()) << (result ? QString() : result.error()).toStdString();
    EXPECT_NE(core->currentProcess(), nullptr); // the second setup started a companion
    EXPECT_TRUE(QFileInfo::exists(config));
}

TEST_F(KorvaneCoreServiceTest, ValidateReportsTheCoresRefusal) {
    makeService();
    ASSERT_TRUE(run(service->setup()).has_value());
    const QString path = QDir(root.path()).filePath(QStringLiteral("bad.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"outbounds": 5})");
    // Closed by hand because QFile buffers its writes, and the core, another process, has to find
    // the whole text.
    file.close();

    const auto result = run(service->validateConfigByPath(path + QStringLiteral(".out"), path));

    ASSERT_FALSE(result.has_value());
    // The core's own sentence, without the name of its generic code.
    EXPECT_EQ(result.error(), QStringLiteral("\"outbounds\" is not a list"));
}

TEST_F(KorvaneCoreServiceTest, InitFailureIsPublishedStoppedWithItsReasonAndToasted) {
    makeService();
    // Scripted before init, whose call to the host then gets this error. It needs the platform's
    // own interface, since the scripted one does not go through this test's host.
    host.script(QStringLiteral("initialize"), [](const platform::MethodCall&, platform::MethodResultReply reply) {
        reply.error(QStringLiteral("MACOS_VPN"), QStringLiteral("host unavailable"));
    });
    recordStatuses();

    // Init finishes normally in spite of the failure. The toast and the stopped status are the
    // only reports, and both carry the same text.
    await(service->init());

    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.front().contains(QStringLiteral("host unavailable"))) << toasts.front().toStdString();
    EXPECT_EQ(service->currentStatus(), CoreStatus::stopped(CoreAlert::startFailed, toasts.front()));
    EXPECT_EQ(restarts, 0);
}

// The background calls: a core that refuses gives its message; a call that fails outright is
// logged with the operation's prefix and ends the task with its exception (the speed-test reset unlogged).
TEST_F(KorvaneCoreServiceTest, BackgroundCallsGiveTheCoresRefusalAndLogTheirFailuresWithTheirPrefix) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    // Both loops below run these cases, so each holds a function that makes a fresh task.
    const struct {
        const char* name;
        std::function<platform::LazyTask<platform::Unit, QString>()> call;
        // Null where no debug line is checked.
        const char* debugText;
        // Null for the one call that succeeds without a running configuration and whose failure
        // leaves no error line.
        const char* errorPrefix;
    } cases[] = {
        {"selectOutbound", [&] { return service->selectOutbound(QStringLiteral("proxy"), QStringLiteral("fast")); },
         "debug selecting outbound", "error error selecting outbound: gRPC Error (code: 14"},
        {"urlTest", [&] { return service->urlTest(QStringLiteral("proxy")); }, "debug url test",
         "error error in url test: gRPC Error (code: 14"},
        {"speedTest", [&] { return service->speedTest(QStringLiteral("fast"), 1, true); }, nullptr,
         "error error in speed test: gRPC Error (code: 14"},
        {"startDeepSearch", [&] { return service->startDeepSearch(QStringLiteral("fast")); },
         "debug starting deep search", "error error starting deep search: gRPC Error (code: 14"},
        {"clearSpeedTests", [&] { return service->clearSpeedTests(); }, nullptr, nullptr},
    };
    // The core runs no configuration: it refuses what needs one.
    for (const auto& c : cases) {
        ServiceLog log;
        const auto result = run(c.call());
        if (c.errorPrefix) {
            ASSERT_FALSE(result.has_value()) << c.name;
            // The refusal comes back as an error value with the core's own message, without an
            // exception.
            EXPECT_EQ(result.error(), QStringLiteral("the core is not running")) << c.name;
        } else {
            EXPECT_TRUE(result.has_value()) << c.name;
        }
        if (c.debugText) {
            EXPECT_TRUE(log.has(QString::fromLatin1(c.debugText))) << c.name;
        }
    }

    const ClosedLoopbackPort deadPort;
    // Only the background client is replaced; the companion and the foreground client stay. That
    // the calls fail now shows that they go through the background client.
    scripted->loseBackgroundCore(deadPort.port());
    for (const auto& c : cases) {
        ServiceLog log;
        // Here a failure leaves the task as an exception, so the outcome is probed instead of
        // being read as a result.
        const auto outcome = probe(c.call()());
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 60000)) << c.name;
        EXPECT_NE(outcome->exception, nullptr) << c.name;
        if (c.errorPrefix) {
            EXPECT_TRUE(log.has(QString::fromLatin1(c.errorPrefix))) << c.name << "\n"
                                                                     << log.lines.join(u'\n').toStdString();
        } else {
            EXPECT_FALSE(log.has(QStringLiteral("error"))) << log.lines.join(u'\n').toStdString();
        }
    }
}

TEST_F(KorvaneCoreServiceTest, AFailedLanAddressCallIsLoggedAndBecomesTheFailureText) {
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    // Shows that the call works while the companion lives, so the failure below comes from the
    // shutdown alone.
    const auto address = run(service->getLANIP());
    ASSERT_TRUE(address.has_value());

    await(core->shutdown());
    ServiceLog log;
    // Unlike the background calls, this one turns the exception into an error value, and the log
    // line ends with that same text.
    const auto result = run(service->getLANIP());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("gRPC Error (code: 14"))) << result.error().toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("error failed to get LAN IP: ") + result.error()))
        << log.lines.join(u'\n').toStdString();
}

TEST_F(KorvaneCoreServiceTest, APendingFetchCanBeCancelled) {
    makeService();
    auto early = probe(service->fetchUrl(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("ua")).reply());
    ASSERT_TRUE(waitUntil([&] { return early->done; }));
    EXPECT_NE(early->exception, nullptr); // no client before setup

    ASSERT_TRUE(run(service->setup()).has_value());
    QTcpServer silent; // accepts and never answers
    // Port 0 lets the system pick a free one, which the address below then reads back.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const auto pending = service->fetchUrl(
        QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort()), QStringLiteral("ua"));
    // Wait for the connection to arrive, so that the cancel meets a fetch in progress and not one
    // that has yet to begin. The server does not answer, so the fetch cannot finish by itself
    // first.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections() || silent.findChildren<QTcpSocket*>().size() > 0; },
                          15000));
    // Attached before the cancel, so the outcome is already being watched when it arrives.
    auto reply = probe(pending.reply());
    pending.cancel();
    ASSERT_TRUE(waitUntil([&] { return reply->done; }));
    ASSERT_NE(reply->exception, nullptr);
    try {
        std::rethrow_exception(reply->exception);
    } catch (const GrpcCallError& error) {
        EXPECT_EQ(error.code, 1); // CANCELLED
    } catch (...) {
        ADD_FAILURE() << "not a gRPC error";
    }
}

// The managed status says started while the core inside reports its own states.
class CoreFollowTest : public CoreServiceFixture {
protected:
    void startCore() {
        // Goes straight to the core, past the service and the interface. The managed status, the
        // interface's start count and the restart signal stay untouched, which lets a test set the
        // platform's state and the core's state separately.
        auto reply = await(core->fgClient()->start([&] {
            kcore::StartRequest request;
            request.set_config_path(writeConfig().toStdString());
            return request;
        }()));
        ASSERT_EQ(reply.message_type(), kcore::EMPTY);
    }
    // The core's state as a new status stream tells it first.
    kcore::CoreStates coreState() {
        // Each call opens a stream of its own and drops it on return. If no state arrives in time
        // the answer is STOPPED, so a caller waiting for another state simply asks again.
        std::optional<kcore::CoreStates> state;
        auto subscription = core->fgClient()->coreInfoListener().listen(
            [&](const kcore::CoreInfoResponse& reply) { state = reply.core_state(); });
        waitUntil([&] { return state.has_value(); });
        return state.value_or(kcore::STOPPED);
    }
    int startedCount() const {
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), CoreStatus::started()));
    }
};

TEST_F(CoreFollowTest, AFailureInsideARunningPlatformSurvivesThePlainStopped) {
    // Set before setup, which launches the companion that is to show the fault.
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "start-alert");
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    recordStatuses();
    scripted->publishManaged(CoreStatus::started());
    // The platform's "started" alone is not enough: until the core reports a state, the service
    // keeps saying it is starting.
    EXPECT_EQ(service->currentStatus(), CoreStatus::starting()); // nothing from the core yet

    startCore(); // STARTING, then STOPPED with an alert

    // Waits for the whole sequence: the service stops the interface once, a stopping status
    // passes, and the newest recorded status is the current stopped one. Checking sooner could
    // catch the failure before the interface's own stop had a chance to overwrite it.
    ASSERT_TRUE(waitUntil([&] { return scripted->stops == 1 && service->currentStatus().is<CoreStopped>() &&
                                       statuses.size() >= 2 && statuses.back() == service->currentStatus() &&
                                       std::ranges::any_of(statuses, [](const CoreStatus& s) {
                                           return s.is<CoreStopping>();
                                       }); },
                          15000));
    const auto failure = stoppedWithAlert(statuses);
    ASSERT_TRUE(std::get<CoreStopped>(failure.value()).alert.has_value());
    EXPECT_EQ(service->currentStatus(), failure); // the interface's plain CoreStopped was replaced
    EXPECT_TRUE(waitUntil([&] { return statuses.back() == failure; }));
}

TEST_F(CoreFollowTest, AnEndedStatusStreamIsFollowedAgainAfterOneSecondWhileStarted) {
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "stream-limit=1");
    makeService(true);
    ASSERT_TRUE(run(service->setup()).has_value());
    startCore();
    // The follower's stream ends after a single state, so that state must already be STARTED when
    // the following begins; an earlier one would use up the stream.
    ASSERT_TRUE(waitUntil([&] { return coreState() == kcore::STARTED; }, 15000));
    recordStatuses();
    scripted->publishManaged(CoreStatus::started());
    // The follower sees STARTED once, then its stream ends and a retry waits for the clock.
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 1 && clock.nextDueIn() == 1000ms; }, 15000));

    // One millisecond short of the retry: the timer still has 1 ms left and no second status has
    // come. The next advance completes the second, and a new stream brings started again, making
    // the count 2.
    clock.advance(999ms);
    EXPECT_EQ(clock.nextDueIn(), 1ms);
    EXPECT_EQ(startedCount(), 1);
    clock.advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return startedCount() == 2; }, 15000));

    // The platform went down before the next retry: no more following.
    ASSERT_TRUE(waitUntil([&] { return clock.nextDueIn() == 1000ms; }, 15000));
    // Published while a retry is still armed. When its time comes it must neither follow again nor
    // arm another timer, so none is pending and the count stays at 2.
    scripted->publishManaged(CoreStatus::stopped());
    clock.advance(1000ms);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(startedCount(), 2);
}

TEST(CoreGoneErrorTest, OnlyUnavailableAndForcedTerminationMeanTheCoreIsGone) {
    struct Case {
        int code;
        std::optional<QString> message;
        bool gone;
    };
    // Code 14 is enough by itself, whatever the message. Code 2 is too general and counts only
    // with the termination text, and the same text under code 13 does not count.
    const Case cases[] = {
        {14, std::nullopt, true},
        {2, QStringLiteral("Connection is being forcefully terminated"), true},
        {2, QStringLiteral("something else"), false},
        {2, std::nullopt, false},
        {13, QStringLiteral("Connection is being forcefully terminated"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCoreGoneError(platform::Error::of(GrpcCallError{c.code, c.message})), c.gone) << c.code;
    // An exception of another type does not count, even if its text names the status.
    EXPECT_FALSE(isCoreGoneError(platform::Error::of(std::runtime_error("UNAVAILABLE"))));
}

TEST(CoreLogLevelTest, CoreLevelsMapToAppLevels) {
    // Each core level has an app level of its own, so FATAL stays distinguishable from ERROR.
    const std::pair<kcore::LogLevel, LoggingLevel> cases[] = {
        {kcore::TRACE, LoggingLevel::finest}, {kcore::DEBUG, LoggingLevel::fine},
        {kcore::INFO, LoggingLevel::info},    {kcore::WARNING, LoggingLevel::warning},
        {kcore::ERROR, LoggingLevel::severe}, {kcore::FATAL, LoggingLevel::shout},
    };
    for (const auto& [core, app] : cases)
        EXPECT_EQ(KorvaneCoreService::getLogLevel(core), app) << core;
}

} // namespace
} // namespace testsupport
