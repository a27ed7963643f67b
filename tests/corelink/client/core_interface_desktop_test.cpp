#include "client_fixture.h"

#include <csignal>
#include <sys/types.h>

namespace {

using namespace testsupport;

// A cheap sign of life: an idle core answers ALREADY_STOPPED, and a failed call gives -1, which
// matches no expectation here. The client is taken by value so that the coroutine's own copy keeps
// it alive while it waits.
QCoro::Task<kcore::MessageType> stopReply(std::shared_ptr<CoreClient> client) {
    try {
        const auto reply = co_await client->stop({}, CallLimit::deadline(5s));
        co_return reply.message_type();
    } catch (const GrpcCallError&) {
        co_return kcore::MessageType(-1);
    }
}

// Kills the adopted core and waits until the interface has dealt with the exit.
void crash(DesktopCore& desktop) {
    // The old process is kept for the comparison below, which is met by a replacement as well as
    // by no process at all; the fourth crash in a row ends in the latter. An ASSERT here leaves
    // only this helper, so the tests check the state again themselves.
    const auto process = desktop.core->currentProcess();
    ASSERT_TRUE(process);
    ::kill(static_cast<pid_t>(process->pid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return desktop.core->currentProcess() != process; }, 10000));
}

TEST(CoreInterfaceDesktop, ClientsAreUnsetBeforeSetup) {
    DesktopCore desktop;
    EXPECT_FALSE(desktop.core->isInitialized());
    EXPECT_FALSE(desktop.core->isSingleChannel());
    // Before setup() asking for a client throws instead of giving a null pointer.
    EXPECT_THROW(desktop.core->fgClient(), UnsetFieldError);
    EXPECT_THROW(desktop.core->bgClient(), UnsetFieldError);
}

TEST(CoreInterfaceDesktop, SetupStartsConnectsAndIsRepeatable) {
    DesktopCore desktop;
    ASSERT_EQ(desktop.setup(), QString());
    EXPECT_TRUE(desktop.core->isInitialized());
    EXPECT_TRUE(desktop.core->isSingleChannel());
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);
    // With the companion the client key lies in a file; the library test below expects none.
    EXPECT_TRUE(QFile::exists(desktop.path(QStringLiteral("base/grpc/client.key"))));

    const auto process = desktop.core->currentProcess();
    const auto firstClient = desktop.core->fgClient();
    // A second setup keeps the running process but makes a new client, so a client fetched earlier
    // is no longer the current one.
    ASSERT_EQ(desktop.setup(), QString());
    EXPECT_EQ(desktop.core->currentProcess(), process); // no second core
    EXPECT_NE(desktop.core->fgClient(), firstClient);
    EXPECT_TRUE(desktop.core->isSingleChannel());
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);
}

TEST(CoreInterfaceDesktop, FailedHelloLeavesTheOldChannel) {
    auto limits = shortLimits();
    // Long enough for the first handshake of a sanitised core on a busy machine; the stopped core uses it all.
    limits.hello = 3s;
    DesktopCore desktop(limits);
    ASSERT_EQ(desktop.setup(), QString());
    // Taken before the failing setup, to show afterwards that neither the channel nor the client
    // was replaced.
    const auto channel = desktop.core->channel();
    const auto client = desktop.core->fgClient();

    // A core that accepts but never answers.
    const auto pid = static_cast<pid_t>(desktop.core->currentProcess()->pid());
    ::kill(pid, SIGSTOP);
    // The core is resumed straight after this call and before any check, since the last call of
    // the test and the shutdown in the destructor both need it running.
    const QString result = desktop.setup();
    ::kill(pid, SIGCONT);

    // Status 4 is gRPC's DEADLINE_EXCEEDED: the hello ended because its 3 s ran out, not because
    // the connection was refused.
    EXPECT_TRUE(result.startsWith(QStringLiteral("gRPC hello failed: gRPC Error (code: 4"))) << result.toStdString();
    EXPECT_EQ(desktop.core->channel(), channel);
    EXPECT_EQ(desktop.core->fgClient(), client);
    EXPECT_EQ(desktop.core->bgClient(), client);
    EXPECT_EQ(await(stopReply(client)), kcore::ALREADY_STOPPED);
}

TEST(CoreInterfaceDesktop, FourthCrashWithinTheWindowEndsTheRestarts) {
    DesktopCore desktop;
    ASSERT_EQ(desktop.setup(), QString());
    // Declared before the subscription, whose callback refers to it, so that it is destroyed after
    // it.
    int crashes = 0;
    auto subscription = desktop.core->coreCrashes().listen([&](const platform::Unit&) { ++crashes; });

    for (int restart = 1; restart <= 3; ++restart) {
        crash(desktop);
        // The crash is announced once the new core is in place, so after this wait
        // currentProcess() has to be set and no setup is needed.
        ASSERT_TRUE(waitUntil([&] { return crashes == restart; }, 20000)) << restart;
        ASSERT_TRUE(desktop.core->currentProcess());
        EXPECT_FALSE(desktop.core->needsSetup());
    }
    crash(desktop);
    // The interface decides not to restart in the same step that asks for a new setup: nothing is left to wait for.
    ASSERT_TRUE(waitUntil([&] { return desktop.core->needsSetup(); }));
    EXPECT_FALSE(desktop.core->currentProcess());
    // Four kills give four exits but only three restarts and three crash events: the last exit
    // reaches the exit hook alone.
    EXPECT_EQ(crashes, 3);
    EXPECT_EQ(desktop.core->restarts, 3);
    ASSERT_EQ(desktop.core->exits.size(), 4);
    // An end by signal is reported as the negative signal number, and SIGKILL is 9.
    EXPECT_EQ(desktop.core->exits.last(), QStringLiteral("The core stopped unexpectedly (exit code -9)."));

    // The next setup starts afresh.
    ASSERT_EQ(desktop.setup(), QString());
    EXPECT_TRUE(desktop.core->currentProcess());
    EXPECT_FALSE(desktop.core->needsSetup());
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);
}

TEST(CoreInterfaceDesktop, RestartedCoreWithAnotherCertificateIsPinnedAgain) {
    // Set before setup() because the companion inherits the environment when it starts, and
    // declared first so that it outlasts the core and its restart.
    ScopedEnvironment faults("KORVANE_STANDIN_FAULTS", "new-cert");
    DesktopCore desktop;
    ASSERT_EQ(desktop.setup(), QString());
    const QString before = desktop.core->currentProcess()->serverCertificatePem();
    int crashes = 0;
    auto subscription = desktop.core->coreCrashes().listen([&](const platform::Unit&) { ++crashes; });

    crash(desktop);
    ASSERT_TRUE(waitUntil([&] { return crashes == 1; }, 20000));
    ASSERT_TRUE(desktop.core->currentProcess());
    EXPECT_NE(desktop.core->currentProcess()->serverCertificatePem(), before);
    // This call succeeds only if the client has taken over the new certificate; one still holding
    // to the old one would refuse the connection.
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);
}

TEST(CoreInterfaceDesktop, WithoutTheCompanionTheLibraryRunsTheCore) {
    // Without an executable the fixture picks a free port beforehand and leaves only the library
    // to run the core.
    DesktopCore desktop(shortLimits(), false);
    ASSERT_EQ(desktop.setup(), QString());
    EXPECT_FALSE(desktop.core->currentProcess());
    EXPECT_FALSE(QFile::exists(desktop.path(QStringLiteral("base/grpc/client.key")))); // kept in memory only
    EXPECT_TRUE(desktop.core->isSingleChannel());
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);

    const auto client = desktop.core->fgClient();
    ASSERT_EQ(desktop.setup(), QString());
    EXPECT_NE(desktop.core->fgClient(), client);
    EXPECT_EQ(await(stopReply(desktop.core->fgClient())), kcore::ALREADY_STOPPED);
}

TEST(CoreInterfaceDesktop, MissingLibraryFailsTheSetup) {
    DesktopCore desktop(shortLimits(), false);
    // Replaces the fixture's core, which has a valid library path, before any setup has run.
    desktop.core = std::make_unique<RecordingDesktop>(platform::Clock::system(),
                                                      CoreLocations{std::nullopt, desktop.path("missing.so")},
                                                      shortLimits(), desktop.port);
    // Uses probe() because await() would turn the expected exception into a test failure. A
    // missing library is thrown, not returned as an error text.
    auto outcome = probe(desktop.core->setup(desktop.directories, false, 1));
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->exception);
}

TEST(CoreLocations, CompanionFirstThenPrivateFolderThenLibrary) {
    auto dir = makeTempDir();
    const QString program = dir.path() + QStringLiteral("/bin");
    // Has to lie at ../lib/quillmarsh as seen from the program folder, since only the program
    // folder is handed to in().
    const QString privateDir = dir.path() + QStringLiteral("/lib/quillmarsh");
    QDir().mkpath(program);
    QDir().mkpath(privateDir);
    EXPECT_EQ(CoreLocations::in(program, {}).executable, std::nullopt);
    EXPECT_EQ(CoreLocations::in(program, {}).library, QStringLiteral("libkorvane-core.so"));

    // Empty files without execute permission are enough, because the lookup goes by existence.
    const auto touch = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    };
    touch(privateDir + QStringLiteral("/korvane-core"));
    touch(privateDir + QStringLiteral("/libkorvane-core.so"));
    EXPECT_EQ(CoreLocations::in(program, {}).executable, privateDir + QStringLiteral("/korvane-core"));
    EXPECT_EQ(CoreLocations::in(program, {}).library, privateDir + QStringLiteral("/libkorvane-core.so"));
    // Now both folders hold the companion, and the one beside the program wins.
    touch(program + QStringLiteral("/korvane-core"));
    EXPECT_EQ(CoreLocations::in(program, {}).executable, program + QStringLiteral("/korvane-core"));

    // The development folder is the only place looked at.
    const QString development = dir.path() + QStringLiteral("/dev");
    QDir().mkpath(development);
    // The companion still lies in both other folders, yet none is found. The library path is given
    // although the development folder is empty, so a missing library shows only when it is loaded.
    EXPECT_EQ(CoreLocations::in(program, development).executable, std::nullopt);
    EXPECT_EQ(CoreLocations::in(program, development).library, development + QStringLiteral("/libkorvane-core.so"));
}

} // namespace
