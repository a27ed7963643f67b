/*
 * Checks how the connection notifier turns status, user requests, profile changes and start-up
 * into repository calls, state, dialogs and the stored "started_by_user". Tests that cover several
 * situations loop over a table of cases, and nearly all of those build a fresh fixture per case,
 * so counters start from zero. A status added to the fake repository is seen by the notifier at
 * once, while its follow-up work may need a turn of the event loop, hence the waits. Time passes
 * only through the fake clock, so limits are tested one millisecond before and exactly at the
 * border.
 */
#include "connection_notifier_fixture.h"

#include "core/startup/restore_connection_step.h"
#include "features/window/window_notifier.h"

namespace {

using namespace std::chrono_literals;
using namespace conntest;

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

// Stored preferences as a run with the connection on leaves them. The fixture's own
// startedByUser() reads this same key through Preferences.
QMap<QString, StoredValue> startedByUser() {
    return {{QStringLiteral("started_by_user"), StoredValue(true)}};
}

// Its text contains "panic", the word that makes a failure worth reporting.
ConnectionFailure panicFailure() {
    return UnexpectedConnectionFailure(std::make_exception_ptr(std::runtime_error("core panic: nil map")));
}

// --- serviceRunningProvider ---

TEST(ConnectionNotifierTest, ServiceRunsOnlyWhileConnectedWaitingWithoutProxiesOrHotReloading) {
    struct Case {
        const char* name;
        ConnectionStatus status;
        bool running;
    };
    // Connecting and Disconnecting count as not running, although the core is at work in both.
    // Only the four states in which a tunnel is up give true.
    const Case cases[] = {
        {"disconnected", Disconnected{}, false},
        {"failed", Disconnected{kPrivilege}, false},
        {"connecting", Connecting{}, false},
        {"waiting", Waiting{}, true},
        {"no proxies", NoAvailableProxies{}, true},
        {"connected", Connected{}, true},
        {"disconnecting", Disconnecting{}, false},
        {"hot reloading", HotReloading{}, true},
    };
    // One fixture serves all the cases, since reading the provider changes nothing and each new
    // status replaces the last.
    NotifierFixture f;
    for (const auto& c : cases) {
        f.repository->statuses.add(c.status);
        EXPECT_EQ(f.container->read(serviceRunningProvider), c.running) << c.name;
    }
    // Goes back to a running state first. The false after the error then has to come from the
    // error, not from the status left by the last case.
    f.repository->statuses.add(Connected{});
    f.repository->statuses.addError(platform::Error::of(std::runtime_error("status stream broke")));
    EXPECT_TRUE(f.state().hasError());
    EXPECT_FALSE(f.container->read(serviceRunningProvider)) << "error";

    // A second fixture is needed here: once a status has arrived, the first one cannot return to
    // loading.
    NotifierFixture loading({}, false);
    EXPECT_TRUE(loading.state().isLoading());
    EXPECT_FALSE(loading.container->read(serviceRunningProvider)) << "loading";
}

// --- the status stream ---

TEST(ConnectionNotifierTest, EachStatusIsLoggedAndAFailureWhileNotRestoringClearsStartedByUser) {
    // Starts with the preference true, so that its clearing can be seen.
    NotifierFixture f(startedByUser());
    f.repository->statuses.add(Connected{});
    EXPECT_EQ(f.status(), ConnectionStatus(Connected{}));
    f.repository->statuses.add(Disconnected{kPrivilege});
    // The first DISCONNECTED is the one the fake repository holds from the start. The failure is
    // absent from this list because it is logged as severe.
    EXPECT_EQ(f.messages(LoggingLevel::info),
              (std::vector<QString>{QStringLiteral("connection status: DISCONNECTED"),
                                    QStringLiteral("connection status: CONNECTED")}));
    EXPECT_EQ(f.messages(LoggingLevel::severe),
              std::vector<QString>{
                  QStringLiteral("connection status: CONNECTION FAILURE: ConnectionFailure.missingPrivilege()")});
    // In a step of its own, after the status.
    EXPECT_TRUE(f.startedByUser());
    // Fails the test if the clearing does not come within the wait, since the later step is the
    // behaviour being checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.startedByUser(); }));
}

// Mended: the core repeats a status with each of its messages (five CONNECTING lines a connect); the log names
// each state once, and again only after another state came between.
TEST(ConnectionNotifierTest, ARepeatedStatusIsLoggedOnce) {
    // Counting the initial Disconnected, nine statuses arrive. The three Connecting and the two
    // Connected shrink to one line each, which leaves six lines. Connecting and Disconnected both
    // appear twice in the log because other states lay between.
    NotifierFixture f(startedByUser());
    for (const ConnectionStatus& status :
         {ConnectionStatus(Connecting{}), ConnectionStatus(Connecting{}), ConnectionStatus(Connecting{}),
          ConnectionStatus(Connected{}), ConnectionStatus(Connected{}), ConnectionStatus(Disconnecting{}),
          ConnectionStatus(Disconnected{}), ConnectionStatus(Connecting{})})
        f.repository->statuses.add(status);
    EXPECT_EQ(f.status(), ConnectionStatus(Connecting{}));
    EXPECT_EQ(f.messages(LoggingLevel::info),
              (std::vector<QString>{
                  QStringLiteral("connection status: DISCONNECTED"), QStringLiteral("connection status: CONNECTING"),
                  QStringLiteral("connection status: CONNECTED"), QStringLiteral("connection status: DISCONNECTING"),
                  QStringLiteral("connection status: DISCONNECTED"), QStringLiteral("connection status: CONNECTING")}));
}

// Mended: a notifier built before the core service was set up kept the status stream's error for the whole run,
// because that stream ends after its error. The set-up's restart signal makes it follow the status again.
TEST(ConnectionNotifierTest, TheStatusIsFollowedAgainOnceTheCoreIsSetUp) {
    // The last argument makes the first listening end with an error, and that error becomes the
    // state.
    NotifierFixture f({}, true, true, false);
    EXPECT_TRUE(f.state().hasError());
    // The failing flag was used up by the first listening, so following again reaches the subject,
    // which hands over its stored Disconnected.
    f.container->notifier(coreRestartSignalProvider).restart();
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{}));
    f.repository->statuses.add(Connected{});
    EXPECT_EQ(f.status(), ConnectionStatus(Connected{}));

    // A stream that goes on is not followed twice.
    f.container->notifier(coreRestartSignalProvider).restart();
    f.repository->statuses.add(Waiting{});
    const auto lines = f.messages(LoggingLevel::info);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), QStringLiteral("connection status: WAITING")), 1);
}

// --- toggleConnection ---

TEST(ConnectionNotifierTest, ToggleActsByTheCurrentState) {
    // What the toggle should ask of the repository: one call of one kind, or none at all.
    enum class Does { connect, disconnect, nothing };
    struct Case {
        const char* name;
        std::optional<ConnectionStatus> status; // none: the state is an error
        std::optional<HapticImpact> impact;
        Does does;
        bool startedByUserAfter; // it was true before
    };
    // The impact goes with the direction: light for turning on, medium for turning off, none when
    // the toggle is ignored. An error counts as off, so a toggle there connects.
    const Case cases[] = {
        {"disconnected", Disconnected{}, HapticImpact::light, Does::connect, true},
        {"failed", Disconnected{kPrivilege}, HapticImpact::light, Does::connect, true},
        {"error", std::nullopt, HapticImpact::light, Does::connect, true},
        {"connecting", Connecting{}, HapticImpact::medium, Does::disconnect, false},
        {"waiting", Waiting{}, HapticImpact::medium, Does::disconnect, false},
        {"no proxies", NoAvailableProxies{}, HapticImpact::medium, Does::disconnect, false},
        {"connected", Connected{}, HapticImpact::medium, Does::disconnect, false},
        {"hot reloading", HotReloading{}, HapticImpact::medium, Does::disconnect, false},
        {"disconnecting", Disconnecting{}, std::nullopt, Does::nothing, true},
    };
    for (const auto& c : cases) {
        // The profile needs its configuration file, which activate() writes. Otherwise the cases
        // that connect would stop before they reach the repository.
        NotifierFixture f(startedByUser());
        f.activate(localProfile(kA));
        if (c.status)
            f.repository->statuses.add(*c.status);
        else
            f.repository->statuses.addError(platform::Error::of(std::runtime_error("stop failed")));
        // Let the failure status's own clearing of "started_by_user" pass first.
        QCoreApplication::processEvents();
        // Set again in case the failure cleared it. After the toggle, false can then only come
        // from the toggle itself.
        f.setStartedByUser(true);

        f.run(f.notifier().toggleConnection());

        if (c.impact) {
            EXPECT_EQ(f.haptics->impacts, std::vector<HapticImpact>{*c.impact}) << c.name;
        } else {
            EXPECT_TRUE(f.haptics->impacts.empty()) << c.name;
        }
        EXPECT_EQ(f.repository->connects.size(), c.does == Does::connect ? 1u : 0u) << c.name;
        EXPECT_EQ(f.repository->disconnects, c.does == Does::disconnect ? 1 : 0) << c.name;
        EXPECT_EQ(f.startedByUser(), c.startedByUserAfter) << c.name;
        if (c.does == Does::disconnect) {
            // The notifier sets Disconnecting on its own, as the fake repository reports no status
            // for a disconnect. The same holds for Connecting below.
            EXPECT_EQ(f.status(), ConnectionStatus(Disconnecting{})) << c.name;
        }
        if (c.does == Does::connect) {
            EXPECT_EQ(f.status(), ConnectionStatus(Connecting{})) << c.name;
        }
        // Only the Disconnecting case is turned away, and the log line is its single trace.
        EXPECT_EQ(f.logged(QStringLiteral("switching status, debounce")), c.does == Does::nothing) << c.name;
    }
}

// With no status yet it is unknown whether a toggle means on or off. It must ask nothing of the
// repository, give no impact and leave the preference as it was.
TEST(ConnectionNotifierTest, ToggleWhileLoadingDoesNothing) {
    NotifierFixture f(startedByUser(), false);
    f.activate(localProfile(kA));
    f.run(f.notifier().toggleConnection());
    EXPECT_TRUE(f.haptics->impacts.empty());
    EXPECT_TRUE(f.repository->connects.empty());
    EXPECT_EQ(f.repository->disconnects, 0);
    EXPECT_TRUE(f.startedByUser());
    EXPECT_TRUE(f.state().isLoading());
}

// The fixture begins with a known "no profile". The request ends with a log line only: no
// Connecting state to get stuck in, and no dialog.
TEST(ConnectionNotifierTest, WithoutAnActiveProfileAConnectLeavesTheStateAlone) {
    NotifierFixture f;
    f.run(f.notifier().toggleConnection());
    EXPECT_TRUE(f.logged(QStringLiteral("no active profile, not connecting")));
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{}));
    EXPECT_TRUE(f.repository->connects.empty());
    EXPECT_TRUE(f.dialogs().alerts.empty());
}

// --- one connect at a time ---

// A second request while a connect is in flight: skipped when the status moved on; when the core already says
// Disconnected the earlier start counts as stuck and is cancelled first.
TEST(ConnectionNotifierTest, ASecondConnectWhileOneIsInFlight) {
    struct Case {
        const char* name;
        bool coreSaysDisconnected;
        std::size_t connects;
        int disconnects;
        const char* logged;
    };
    // In the first case the state is still the Connecting set by the first request, so the second
    // is dropped: one connect, no disconnect. In the second case the stuck start is cancelled by
    // one disconnect, and the retry makes it two connects.
    const Case cases[] = {
        {"status moved on", false, 1, 0, "connect called while another connect is still running, ignoring"},
        {"still disconnected", true, 2, 1, "connect was blocked by a stuck in-flight start; cancelling then retrying"},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        f.activate(localProfile(kA));
        f.repository->holdConnects = true;
        // Started with a probe and not with run(), because the held connect does not end until its
        // gate gets an outcome.
        const auto first = testsupport::probe(f.notifier().toggleConnection());
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->heldConnects.size() == 1; })) << c.name;
        if (c.coreSaysDisconnected)
            f.repository->statuses.add(Disconnected{});
        // Taken just before the second request, so that the difference below belongs to that
        // request alone.
        const int epoch = f.notifier().connectEpoch();

        // Calls the connect step directly. A toggle in the Connecting state would disconnect and
        // never get to a second connect.
        const auto second = testsupport::probe(f.notifier()._connect({}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->connects.size() == c.connects; })) << c.name;
        EXPECT_EQ(f.repository->disconnects, c.disconnects) << c.name;
        EXPECT_TRUE(f.logged(QString::fromUtf8(c.logged))) << c.name;
        // A cancel moves the epoch on by one, and an ignored request leaves it as it is, so the
        // number of disconnects is also the expected step.
        EXPECT_EQ(f.notifier().connectEpoch(), epoch + c.disconnects) << c.name;

        // Ends the held connects, both of them in the second case. No coroutine is then left
        // waiting when the fixture goes away.
        for (const auto& gate : f.repository->heldConnects)
            gate->slot.offer(platform::unit);
        ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; })) << c.name;
        ASSERT_TRUE(second->value) << c.name;
        // The outer value says that the request came to an end, the inner one is the failure. It
        // is empty here, both for the ignored request and for the retry that succeeded.
        EXPECT_FALSE(*second->value) << c.name;
    }
}

// A start in flight for more than 25 s is stuck: the next request cancels it and only the new one reports.
TEST(ConnectionNotifierTest, OnlyAStartInFlightForMoreThanTwentyFiveSecondsIsCancelled) {
    struct Case {
        std::chrono::milliseconds inFlight;
        bool cancelled;
    };
    // The border belongs to the running start: at exactly 25 s the second request is ignored, at
    // 26 s the first start is given up.
    for (const auto& c : {Case{25s, false}, Case{26s, true}}) {
        NotifierFixture f(startedByUser());
        f.activate(localProfile(kA));
        f.repository->holdConnects = true;
        const auto first = testsupport::probe(f.notifier().toggleConnection());
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->heldConnects.size() == 1; }));
        // The time in flight is taken from the fake clock, so this alone makes the start look old.
        f.clock.advance(c.inFlight);

        const auto second = testsupport::probe(f.notifier()._connect({}));
        // A cancelled start leads to a second held connect. An ignored request adds none, so there
        // the wait is for the request itself to end.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return f.repository->heldConnects.size() == (c.cancelled ? 2u : 1u) && (c.cancelled || second->done); }))
            << c.inFlight.count();
        EXPECT_EQ(f.repository->disconnects, c.cancelled ? 1 : 0);

        // The old start fails late: it says nothing.
        f.repository->heldConnects.front()->slot.offer(std::unexpected(kPrivilege));
        ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
        if (!c.cancelled) {
            // Nothing superseded it: it is the one that reports.
            EXPECT_EQ(f.dialogs().alerts.size(), 1u);
            continue;
        }
        EXPECT_TRUE(f.dialogs().alerts.empty());
        // This Connecting belongs to the second start, which is still held. A late report of the
        // first would have replaced it with a failure.
        EXPECT_EQ(f.status(), ConnectionStatus(Connecting{}));
        EXPECT_FALSE(f.logged(QStringLiteral("error connecting")));

        // back() is the newer start, the one that is still allowed to report.
        f.repository->heldConnects.back()->slot.offer(std::unexpected(kPrivilege));
        ASSERT_TRUE(testsupport::waitUntil([&] { return second->done; }));
        // Both levels are checked before the double dereference below: the request has ended, and
        // it did return a failure.
        ASSERT_TRUE(second->value && *second->value);
        EXPECT_EQ(**second->value, kPrivilege);
        EXPECT_EQ(f.dialogs().alerts.size(), 1u);
        EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{kPrivilege}));
        // The preference was true in the store, so this shows that the reported failure cleared
        // it.
        EXPECT_FALSE(f.startedByUser());
    }
}

// A disconnect by the user supersedes the running start just as a newer connect does. When that
// start then fails, the user has already moved on and should see neither a dialog nor a failure
// state.
TEST(ConnectionNotifierTest, AConnectFailingAfterTheUserDisconnectedReportsNothing) {
    NotifierFixture f;
    f.activate(localProfile(kA));
    f.repository->holdConnects = true;
    const auto connecting = testsupport::probe(f.notifier().toggleConnection());
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->heldConnects.size() == 1; }));
    // The first toggle left the state at Connecting, so this one turns the connection off. It can
    // run to its end because only connects are held.
    f.run(f.notifier().toggleConnection());
    EXPECT_EQ(f.repository->disconnects, 1);
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnecting{}));

    f.repository->heldConnects.front()->slot.offer(std::unexpected(kPrivilege));
    ASSERT_TRUE(testsupport::waitUntil([&] { return connecting->done; }));
    EXPECT_TRUE(f.dialogs().alerts.empty());
    EXPECT_FALSE(f.logged(QStringLiteral("error connecting")));
    // Still Disconnecting, since the fake repository sends no final status and the late failure
    // must not put one in its place.
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnecting{}));
    EXPECT_FALSE(f.startedByUser());
}

// --- reporting a failed connect ---

TEST(ConnectionNotifierTest, AFailedConnectIsShownLoggedAndClearsStartedByUser) {
    NotifierFixture f;
    f.activate(localProfile(kA));
    // Not held, so the connect fails within the toggle and run() returns with the report complete.
    f.repository->connectOutcome = std::unexpected(kPrivilege);
    f.run(f.notifier().toggleConnection());
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{kPrivilege}));
    // One dialog in total. The dialog with an action is kept in alerts too, so a second plain one
    // would make this two.
    ASSERT_EQ(f.dialogs().alerts.size(), 1u);
    EXPECT_EQ(f.dialogs().alerts.front().type, QStringLiteral("Missing privilege"));
    // It offers the way to the service mode.
    EXPECT_EQ(f.dialogs().actions, std::vector<QString>{QStringLiteral("Change service mode")});
    // Two warnings in this order: what went wrong, then the failure's text form.
    EXPECT_EQ(f.messages(LoggingLevel::warning),
              (std::vector<QString>{QStringLiteral("error connecting"),
                                    QStringLiteral("ConnectionFailure.missingPrivilege()")}));
    EXPECT_FALSE(f.startedByUser());
    // A user's connect never moves the window.
    EXPECT_EQ(f.window->shows, 0);
}

// A machine that cannot install the VPN service at all (no pkexec) is led to the service mode as well; other
// unexpected failures are only shown.
TEST(ConnectionNotifierTest, AnInstallThatCannotRunOffersTheServiceMode) {
    const struct {
        const char* text;
        bool offered;
    } cases[] = {
        {"Couldn't install the VPN service: pkexec is not available", true},
        {"the core did not answer", false},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        f.activate(localProfile(kA));
        // Wraps the text in an exception, as an unexpected failure carries one. Nothing but the
        // text differs between the two cases, so the offer depends on it.
        f.repository->connectOutcome = std::unexpected(ConnectionFailure(
            UnexpectedConnectionFailure(std::make_exception_ptr(std::runtime_error(c.text)))));
        f.run(f.notifier().toggleConnection());
        ASSERT_EQ(f.dialogs().alerts.size(), 1u) << c.text;
        EXPECT_EQ(f.dialogs().actions.size(), c.offered ? 1u : 0u) << c.text;
    }
}

// Reported only to a client the user opted in to, and only for a failure whose text form says "panic".
TEST(ConnectionNotifierTest, APanicIsReportedOnlyWhenTheUserOptedIn) {
    struct Case {
        bool optedIn;
        bool panic;
        std::size_t reports;
    };
    // Both conditions are needed. Each of the last two cases drops one of them, and either is
    // enough to keep the event from being sent.
    for (const auto& c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
        NotifierFixture f;
        f.reports->enabled = c.optedIn;
        f.activate(localProfile(kA));
        const ConnectionFailure failure = c.panic ? panicFailure() : kPrivilege;
        f.repository->connectOutcome = std::unexpected(failure);
        f.run(f.notifier().toggleConnection());
        // The fake client keeps events even when it is disabled, so zero here means that nothing
        // was sent to it.
        ASSERT_EQ(f.reports->events.size(), c.reports) << c.optedIn << c.panic;
        if (c.reports) {
            // The event and its throwable carry the same text, the text form of the failure.
            EXPECT_EQ(f.reports->events.front().message, failure.toString());
            ASSERT_TRUE(f.reports->events.front().throwable);
            EXPECT_EQ(f.reports->events.front().throwable->message(), failure.toString());
        }
    }
}

// A connect looks for the configuration file first. A remote profile gets one download to bring it
// back, after which the file is looked for again; a local profile has no source to download from
// and fails at once.
TEST(ConnectionNotifierTest, AMissingConfigurationIsDownloadedOnceForARemoteProfileOnly) {
    struct Case {
        const char* name;
        bool remote;
        bool downloadWrites;
        std::size_t downloads;
        bool connects;
    };
    const Case cases[] = {
        {"local", false, true, 0, false},
        {"remote, download brings it", true, true, 1, true},
        {"remote, still missing", true, false, 1, false},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        f.profiles->writesConfig = c.downloadWrites;
        // The id "remote" matters: the fake download writes the file of that id and no other.
        const QString id = c.remote ? QStringLiteral("remote") : QStringLiteral("local");
        // The false leaves the file out, so every case starts with the configuration missing.
        f.activate(c.remote ? remoteProfile(id) : localProfile(id), false);
        f.run(f.notifier().toggleConnection());

        EXPECT_EQ(f.profiles->downloads.size(), c.downloads) << c.name;
        EXPECT_EQ(f.repository->connects.size(), c.connects ? 1u : 0u) << c.name;
        EXPECT_TRUE(f.logged(QStringLiteral("the config of profile [") + id + QStringLiteral("] is missing")))
            << c.name;
        // In the last case the download itself succeeds but brings no file. The line is logged all
        // the same, so the file decides and not the result of the download.
        EXPECT_EQ(f.logged(QStringLiteral("could not download the missing config again")),
                  c.remote && !c.connects)
            << c.name;
        // Once the file is back the connect goes on as usual, and the user is not told about the
        // repair.
        if (c.connects) {
            EXPECT_TRUE(f.dialogs().alerts.empty()) << c.name;
            continue;
        }
        const QString missing =
            QStringLiteral("This profile's configuration is missing. Update the profile, or add it again.");
        // The failure never came from the repository, which was not called. The notifier made it,
        // with a text that tells the user what to do.
        EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{InvalidConfig(missing)})) << c.name;
        ASSERT_EQ(f.dialogs().alerts.size(), 1u) << c.name;
        EXPECT_EQ(f.dialogs().alerts.front(), (Presentation{QStringLiteral("Invalid configuration"), missing}));
    }
}

// --- disconnecting, aborting, reconnecting ---

TEST(ConnectionNotifierTest, AFailedDisconnectBecomesTheErrorStateAndIsShown) {
    // A disconnect that fails leaves it open whether the core still runs, so the state becomes an
    // error and not Disconnected.
    NotifierFixture f(startedByUser());
    f.activate(localProfile(kA));
    f.repository->statuses.add(Connected{});
    f.repository->disconnectOutcome = std::unexpected(kPrivilege);
    f.run(f.notifier().toggleConnection());
    ASSERT_TRUE(f.state().hasError());
    EXPECT_TRUE(f.logged(QStringLiteral("error disconnecting")));
    // The dialog may come a step later than the error state, hence a wait where the state above is
    // read directly.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.dialogs().alerts.size() == 1; }));
    // From the error state a toggle connects again, without touching "started_by_user".
    f.run(f.notifier().toggleConnection());
    // Exactly one connect: the first toggle went to the disconnect, so this one is from the
    // second.
    EXPECT_EQ(f.repository->connects.size(), 1u);
}

// Aborting is meant for a connection that is up or coming up. When it is already down or going
// down, the call does nothing and logs nothing, so it can be made without looking at the state
// first.
TEST(ConnectionNotifierTest, AbortDisconnectsOnlyWhatIsConnectedOrConnecting) {
    struct Case {
        const char* name;
        ConnectionStatus status;
        bool disconnects;
    };
    const Case cases[] = {
        {"connecting", Connecting{}, true},   {"waiting", Waiting{}, true},
        {"no proxies", NoAvailableProxies{}, true}, {"connected", Connected{}, true},
        {"hot reloading", HotReloading{}, true}, {"disconnected", Disconnected{}, false},
        {"disconnecting", Disconnecting{}, false},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        f.repository->statuses.add(c.status);
        // No profile is active in these cases: aborting depends on the status alone.
        f.run(f.notifier().abortConnection());
        EXPECT_EQ(f.repository->disconnects, c.disconnects ? 1 : 0) << c.name;
        EXPECT_EQ(f.logged(QStringLiteral("aborting connection")), c.disconnects) << c.name;
    }
}

// A reconnect applies a profile to a running core, so it is skipped while Connecting as well,
// where a start is still under way. The states that pass are the four in which the service counts
// as running.
TEST(ConnectionNotifierTest, ReconnectOnlyWhileTheServiceRuns) {
    struct Case {
        const char* name;
        ConnectionStatus status;
        bool reconnects;
    };
    const Case cases[] = {
        {"waiting", Waiting{}, true},         {"no proxies", NoAvailableProxies{}, true},
        {"connected", Connected{}, true},     {"hot reloading", HotReloading{}, true},
        {"connecting", Connecting{}, false},  {"disconnected", Disconnected{}, false},
        {"disconnecting", Disconnecting{}, false},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        f.repository->statuses.add(c.status);
        // The profile is handed in directly, so the active one, which is none here, plays no part.
        f.run(f.notifier().reconnect(localProfile(kA)));
        EXPECT_EQ(f.repository->reconnects.size(), c.reconnects ? 1u : 0u) << c.name;
        // The preference starts out unset, so true shows that the reconnect wrote it. A skipped
        // reconnect must leave it alone, or the next start-up would restore a connection nobody
        // asked for.
        EXPECT_EQ(f.startedByUser(), c.reconnects) << c.name;
        EXPECT_EQ(f.logged(QStringLiteral("applying the profile and options to the running connection")), c.reconnects) << c.name;
    }
}

// Handled like a failed disconnect: the state becomes the error itself, not Disconnected with a
// failure, and a single dialog is shown.
TEST(ConnectionNotifierTest, AFailedReconnectBecomesTheErrorStateAndIsShown) {
    NotifierFixture f;
    f.repository->statuses.add(Connected{});
    f.repository->reconnectOutcome = std::unexpected(kPrivilege);
    f.run(f.notifier().reconnect(localProfile(kA)));
    EXPECT_TRUE(f.state().hasError());
    EXPECT_TRUE(f.logged(QStringLiteral("error reconnecting")));
    EXPECT_EQ(f.dialogs().alerts.size(), 1u);
}

// The active profile while connected: another one reconnects with it, none disconnects, the same one with other
// fields does nothing.
TEST(ConnectionNotifierTest, TheRunningConnectionFollowsTheActiveProfile) {
    struct Case {
        const char* name;
        std::optional<ProfileEntity> from;
        std::optional<ProfileEntity> to;
        std::vector<QString> reconnects;
        int disconnects;
    };
    // Same id as the first profile but another name. Only the id decides whether a different
    // profile was chosen.
    LocalProfileEntity renamedEntity;
    renamedEntity.id = kA;
    renamedEntity.active = true;
    renamedEntity.name = QStringLiteral("renamed");
    const ProfileEntity renamed = renamedEntity;
    // In the last case there was no profile before, so its arrival is not a change of profile and
    // the running connection is kept.
    const Case cases[] = {
        {"another profile", localProfile(kA), localProfile(kB), {kB}, 0},
        {"deleted", localProfile(kA), std::nullopt, {}, 1},
        {"same profile, other fields", localProfile(kA), renamed, {}, 0},
        {"first profile", std::nullopt, localProfile(kB), {}, 0},
    };
    for (const auto& c : cases) {
        NotifierFixture f;
        // Added before Connected, so that this profile is the one the connection is taken to run
        // with. No configuration file is written, since a reconnect is expected without one.
        f.activeProfile.add(c.from);
        f.repository->statuses.add(Connected{});
        f.activeProfile.add(c.to);
        // Where nothing is expected this holds at once, before an unwanted call could have been
        // made.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return f.repository->reconnects.size() == c.reconnects.size() && f.repository->disconnects == c.disconnects;
        })) << c.name;
        // One more turn of the event loop gives such a late call its chance, and the exact
        // comparison below would then catch it.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.repository->reconnects, c.reconnects) << c.name;
        EXPECT_EQ(f.repository->disconnects, c.disconnects) << c.name;
        if (c.disconnects) {
            EXPECT_TRUE(f.logged(QStringLiteral("no active profile, disconnecting"))) << c.name;
        }
    }
}

// --- the start-up restore ---

TEST(ConnectionNotifierTest, RestoreTriesThreeTimesAndReportsOnlyTheLastFailure) {
    NotifierFixture f(startedByUser());
    // The restore needs both the stored preference and an active profile. With either one absent
    // it would end without an attempt.
    f.activate(localProfile(kA));
    f.repository->connectOutcome = std::unexpected(kPrivilege);
    // Returns after the first attempt. The remaining ones wait for the fake clock in the
    // background, which is why restoring() is still true.
    f.run(f.notifier().restoreConnectionOnStartup());
    EXPECT_TRUE(f.logged(QStringLiteral("restoring previous connection on startup")));
    EXPECT_TRUE(f.notifier().restoring());
    EXPECT_EQ(f.repository->connects.size(), 1u);
    // Plain Disconnected without the failure: an attempt that will be repeated is not shown to the
    // user as failed.
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{}));
    // The core's own failure status during the restore leaves "started_by_user" for the next attempt.
    f.repository->statuses.add(Disconnected{kPrivilege});
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.startedByUser());

    // The second attempt comes 3 s after the first: nothing at 2999 ms, and the one further
    // millisecond starts it.
    f.clock.advance(2999ms);
    EXPECT_EQ(f.repository->connects.size(), 1u);
    f.clock.advance(1ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->connects.size() == 2; }));
    // The pause doubles to 6 s before the third and last attempt, 9 s after the first one in all.
    f.clock.advance(5999ms);
    EXPECT_EQ(f.repository->connects.size(), 2u);
    f.clock.advance(1ms);
    // Waits for the whole restore to end, not just for the third connect, because the dialog and
    // the state come after that connect has failed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.notifier().restoring(); }));

    EXPECT_EQ(f.repository->connects.size(), 3u);
    EXPECT_EQ(f.dialogs().alerts.size(), 1u);
    // The window notifier shows the window once when it is set up, then the failure brings it up.
    EXPECT_EQ(f.window->shows, 2);
    // Cleared only now, when no attempt is left. Had an earlier failure cleared it, the next
    // attempt would have taken that for the user stopping the connection.
    EXPECT_FALSE(f.startedByUser());
    EXPECT_EQ(f.status(), ConnectionStatus(Disconnected{kPrivilege}));
    const auto warnings = f.messages(LoggingLevel::warning);
    // Two, for attempts 1 and 2. The third has no retry after it and is reported as a final
    // failure.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), QStringLiteral("error connecting, will retry")), 2);
    const std::vector<QString> retries{QStringLiteral("startup connect attempt 1 failed, retrying"),
                                       QStringLiteral("startup connect attempt 2 failed, retrying")};
    std::vector<QString> retried;
    // Picks out the retry lines so that their order and numbers can be compared without the other
    // warnings in between.
    std::copy_if(warnings.begin(), warnings.end(), std::back_inserter(retried),
                 [](const QString& w) { return w.startsWith(QStringLiteral("startup connect attempt")); });
    EXPECT_EQ(retried, retries);
    EXPECT_TRUE(f.logged(QStringLiteral("startup connect: attempt 2 of 3")));
    EXPECT_TRUE(f.logged(QStringLiteral("startup connect: attempt 3 of 3")));
}

// Between two attempts the user took over: turned the connection on and off again, or left it on.
TEST(ConnectionNotifierTest, RestoreStopsWhenTheUserTookOverBetweenAttempts) {
    struct Case {
        const char* name;
        bool turnedOffAgain;
        const char* logged;
    };
    const Case cases[] = {
        {"turned off", true, "startup connect: user stopped it, not retrying"},
        {"left on", false, "startup connect: status is Connected, not retrying"},
    };
    for (const auto& c : cases) {
        NotifierFixture f(startedByUser());
        f.activate(localProfile(kA));
        f.repository->connectOutcome = std::unexpected(kPrivilege);
        // The first attempt fails, and the restore now waits for its 3 s pause.
        f.run(f.notifier().restoreConnectionOnStartup());
        ASSERT_EQ(f.repository->connects.size(), 1u) << c.name;

        // From here on connects succeed, so the one by the user works where the attempt did not.
        f.repository->connectOutcome = platform::unit;
        f.run(f.notifier().toggleConnection());
        f.repository->statuses.add(Connected{});
        if (c.turnedOffAgain) {
            // Turning it off clears "started_by_user", and that is how the restore knows that the
            // user stopped it. The status alone would look just like the one after a failed
            // attempt.
            f.run(f.notifier().toggleConnection());
            f.repository->statuses.add(Disconnected{});
        }
        // Ends the pause. The restore looks at the preference and the status again before it
        // connects, and stops in both cases.
        f.clock.advance(3s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !f.notifier().restoring(); })) << c.name;
        EXPECT_TRUE(f.logged(QString::fromUtf8(c.logged))) << c.name;
        // One connect by the restore and one by the user. A third would mean that the restore
        // overrode the user's choice.
        EXPECT_EQ(f.repository->connects.size(), 2u) << c.name;
        EXPECT_TRUE(f.dialogs().alerts.empty()) << c.name;
    }
}

// Both conditions are needed, and each case removes one. The restore then ends straight away with
// restoring() false, so later failures are treated as ordinary ones.
TEST(ConnectionNotifierTest, NothingToRestoreWithoutTheUsersConnectionOrAProfile) {
    struct Case {
        const char* name;
        bool startedByUser;
        bool profile;
    };
    for (const auto& c : {Case{"not started by the user", false, true}, Case{"no profile", true, false}}) {
        NotifierFixture f(c.startedByUser ? startedByUser() : QMap<QString, StoredValue>{});
        if (c.profile)
            f.activate(localProfile(kA));
        f.run(f.notifier().restoreConnectionOnStartup());
        EXPECT_TRUE(f.logged(QStringLiteral("no previous connection to restore"))) << c.name;
        EXPECT_TRUE(f.repository->connects.empty()) << c.name;
        EXPECT_FALSE(f.notifier().restoring()) << c.name;
    }
}

// The start-up step waits 5 s at most for the check and swallows its failure; start-up goes on.
TEST(ConnectionNotifierTest, TheStartUpStepWaitsAtMostFiveSecondsAndSwallowsItsFailure) {
    struct Case {
        const char* name;
        bool profilesKnown;
    };
    for (const auto& c : {Case{"check ends", true}, Case{"check hangs", false}}) {
        // With the profiles unknown, the check waits for an active profile that does not arrive,
        // which makes it hang.
        NotifierFixture f({}, true, c.profilesKnown);
        std::vector<LogRecord> boot;
        // The step logs under a logger of its own, which the fixture's records leave out. The list
        // is declared before the subscription so that it outlives it.
        const auto listening = processLogRoot().listen([&](const LogRecord& record) {
            if (record.loggerName == QStringLiteral("boot.bootstrap"))
                boot.push_back(record);
        });
        StepRunner runner(f.clock, bootLogger());
        // Started with a probe because the hanging case needs the clock to move before the step
        // can end.
        const auto step = testsupport::probe(restorePreviousConnection(*f.container, runner));
        if (!c.profilesKnown) {
            // The limit is tested from both sides: still waiting at 4999 ms, done at 5000 ms.
            f.clock.advance(4999ms);
            EXPECT_FALSE(step->done) << c.name;
            f.clock.advance(1ms);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return step->done; })) << c.name;
        // Running out of time is a severe log line and nothing more. An exception from here would
        // stop the start-up.
        EXPECT_FALSE(step->exception) << c.name;
        ASSERT_FALSE(boot.empty()) << c.name;
        EXPECT_EQ(boot.front().message, QStringLiteral("initializing [restore previous connection]")) << c.name;
        EXPECT_EQ(boot.back().level, c.profilesKnown ? LoggingLevel::fine : LoggingLevel::severe) << c.name;
        // In the hanging case the check has not reached its answer yet, so this line must still be
        // absent.
        EXPECT_EQ(f.logged(QStringLiteral("no previous connection to restore")), c.profilesKnown) << c.name;
        // The check that ran out of time ends when the profiles are known.
        f.activeProfile.add(std::nullopt);
        QCoreApplication::processEvents();
    }
}

// --- the window service ---

TEST(ConnectionNotifierTest, QuittingTurnsTheConnectionOffFirstButWaitsAtMostTwoSeconds) {
    struct Case {
        const char* name;
        bool stopHangs;
    };
    for (const auto& c : {Case{"stops", false}, Case{"stop hangs", true}}) {
        NotifierFixture f;
        f.repository->statuses.add(Connected{});
        f.repository->holdDisconnects = c.stopHangs;
        // Started with a probe, since in the hanging case exit() ends only after the clock has
        // been advanced.
        const auto quitting = testsupport::probe(f.container->notifier(windowNotifierProvider).exit());
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->disconnects == 1; })) << c.name;
        if (c.stopHangs) {
            // The window must not quit while the disconnect is still running and within its time.
            // The check is repeated at 1999 ms, just before the limit.
            EXPECT_EQ(f.window->quits, 0) << c.name;
            f.clock.advance(1999ms);
            EXPECT_EQ(f.window->quits, 0) << c.name;
            f.clock.advance(1ms);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return quitting->done; })) << c.name;
        // Exactly one quit in both cases, whether the disconnect ended or its time ran out.
        EXPECT_EQ(f.window->quits, 1) << c.name;
        // The disconnect that was left behind still waits on its gate. Ending it here keeps it
        // from outliving the fixture; in the first case the list is empty.
        for (const auto& gate : f.repository->heldDisconnects)
            gate->slot.offer(platform::unit);
    }
}

// Bringing up the window is only a help for the user to see the failure. When that does not work,
// it is logged and the dialog still follows.
TEST(ConnectionNotifierTest, AWindowThatCannotBeShownIsLoggedAndTheFailureStillShown) {
    NotifierFixture f(startedByUser());
    // Set before the window notifier is first used, so its showing at set-up fails as well as the
    // one after the last attempt. Both are still counted below.
    f.window->failShow = true;
    f.activate(localProfile(kA));
    f.repository->connectOutcome = std::unexpected(kPrivilege);
    f.run(f.notifier().restoreConnectionOnStartup());
    // The same pauses as in the restore test, 3 s and then 6 s, to get to the third attempt, the
    // only one that reports.
    f.clock.advance(3s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.repository->connects.size() == 2; }));
    f.clock.advance(6s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.notifier().restoring(); }));
    // The window notifier shows the window once when it is set up, then the failure brings it up.
    EXPECT_EQ(f.window->shows, 2);
    EXPECT_TRUE(f.logged(QStringLiteral("could not show the window")));
    EXPECT_EQ(f.dialogs().alerts.size(), 1u);
}

} // namespace
