// The companion executable: readiness line, mutual TLS with the pinned client, stdin lifetime, fault switches.
#include "standin_fixture.h"
#include "wait.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <csignal>

namespace {

using namespace testsupport;

// Runs the companion core as a child process and judges it from outside: by its readiness line,
// its gRPC answers, its log file and its exit code. CompanionCore holds the directory, the ports
// and the last readiness, so a test that launches it twice sees what survives a restart. The first
// tests cover normal behaviour. The fault tests pass a switch to launch and check that the core
// misbehaves in just that way, through one small function for each row of the table at the end.
// This helper makes one greeting call under a chosen client identity, and the certificate tests
// use it to see who is let in.
grpc::Status sayHello(const CompanionCore& companion, int identity, std::string* answer = nullptr) {
    auto stub = hello::Hello::NewStub(companion.channel(identity));
    grpc::ClientContext context;
    withDeadline(context);
    hello::HelloRequest request;
    request.set_name("test");
    hello::HelloResponse response;
    const auto status = stub->SayHello(&context, request, &response);
    if (answer)
        *answer = response.message();
    return status;
}

// The two calls differ in the client identity alone, so the refusal of the second can be put down
// to its certificate and not to the port or the server's certificate.
TEST(CompanionTest, PrintsItsCertificateAndAnswersOnlyThePinnedClient) {
    CompanionCore companion;
    ASSERT_EQ(companion.launch().kind, Kind::Ready) << companion.launcher.standardError().toStdString();
    EXPECT_TRUE(companion.readiness.certificatePem.startsWith("-----BEGIN CERTIFICATE-----"));

    std::string answer;
    const auto pinned = sayHello(companion, 0, &answer);
    EXPECT_TRUE(pinned.ok()) << pinned.error_message();
    EXPECT_EQ(answer, "Hello test");
    EXPECT_FALSE(sayHello(companion, 1).ok()) << "a client certificate other than client.crt must be refused";
}

TEST(CompanionTest, AcceptsARenewedClientCertificateWithoutARestart) {
    CompanionCore companion;
    ASSERT_EQ(companion.launch().kind, Kind::Ready);
    // The file is replaced while the core runs. Identity 1 must then get in and identity 0 must
    // not, which rules out a core that reads the file once at startup and one that goes on
    // accepting the earlier certificate.
    writeFile(companion.path(QStringLiteral("base/grpc/client.crt")),
              QByteArray::fromStdString(clientIdentity(1).certificatePem));
    EXPECT_TRUE(sayHello(companion, 1).ok());
    EXPECT_FALSE(sayHello(companion, 0).ok());
}

TEST(CompanionTest, ExitsWhenItsStandardInputCloses) {
    CompanionCore companion;
    ASSERT_EQ(companion.launch().kind, Kind::Ready);
    companion.launcher.closeStdin();
    EXPECT_EQ(companion.launcher.waitForExit(10s), 0);
}

TEST(CompanionTest, EndsWhenItsOwnerIsGoneEvenIfStdinStaysOpen) {
    // A sleeping process plays the owner, because the real one is the test itself and cannot be
    // killed.
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    CompanionCore companion;
    auto arguments = StandinLauncher::companionArguments(companion.root.path(), 0);
    // The value after the flag is overwritten in place. This relies on the flag being in the list:
    // for a missing one indexOf gives -1, and the first argument would be replaced instead.
    arguments[arguments.indexOf(QStringLiteral("--owner-pid")) + 1] = QString::number(owner.processId());
    QProcessEnvironment environment;
    // With standard input ignored, the owner's death is the one reason left for the core to end.
    environment.insert(QStringLiteral("KORVANE_STANDIN_FAULTS"), QStringLiteral("ignore-stdin"));
    ASSERT_TRUE(companion.launcher.start(StandinLauncher::corePath(), arguments, environment));
    ASSERT_EQ(companion.launcher.waitForReadiness().kind, Kind::Ready);
    owner.kill();
    // Waiting also reaps the killed process. Until then it would remain as a zombie whose process
    // id still exists, and the core could take it for alive.
    owner.waitForFinished(5000);
    EXPECT_EQ(companion.launcher.waitForExit(10s), 0);
}

TEST(CompanionTest, ReportsATakenPortAsAlreadyInUse) {
    QTcpServer occupant;
    // Port 0 lets the system choose a free port, and the occupant holds it until the test ends, so
    // the clash does not depend on what else runs on the machine.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    CompanionCore companion;
    companion.listenPort = occupant.serverPort();
    const auto readiness = companion.launch();
    ASSERT_EQ(readiness.kind, Kind::Error);
    EXPECT_TRUE(readiness.message.contains(QStringLiteral("already in use"))) << readiness.message.toStdString();
}

// With --port-fallback (the client's way) a taken port is left for a free one, named in the readiness line.
TEST(CompanionTest, WithPortFallbackATakenPortGivesWayToAFreeOne) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    CompanionCore companion;
    companion.port = occupant.serverPort();
    // This test starts the launcher directly in order to add the extra flag, so it has to write
    // the pinned certificate and set the secret itself.
    writeFile(companion.path(QStringLiteral("base/grpc/client.crt")),
              QByteArray::fromStdString(clientIdentity().certificatePem));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVANE_CORE_SECRET"), QStringLiteral("per-run-secret-for-the-tests"));
    ASSERT_TRUE(companion.launcher.start(StandinLauncher::corePath(),
                                         StandinLauncher::companionArguments(companion.root.path(), companion.port) +
                                             QStringList{QStringLiteral("--port-fallback")},
                                         environment));
    companion.readiness = companion.launcher.waitForReadiness(15s);
    ASSERT_EQ(companion.readiness.kind, Kind::Ready) << companion.readiness.message.toStdString();
    ASSERT_NE(companion.readiness.port, 0);
    EXPECT_NE(companion.readiness.port, occupant.serverPort());
    // The core now listens on another port than the one asked for, so the new number is stored
    // before core() is used to reach it.
    companion.port = companion.readiness.port;
    grpc::ClientContext context;
    withDeadline(context);
    kcore::SystemInfo info;
    EXPECT_TRUE(companion.core()->GetSystemInfo(&context, kcommon::Empty(), &info).ok());
}

TEST(CompanionTest, RefusesToListenBeyondLoopback) {
    CompanionCore companion;
    auto arguments = StandinLauncher::companionArguments(companion.root.path(), 0);
    arguments[arguments.indexOf(QStringLiteral("--listen")) + 1] = QStringLiteral("0.0.0.0:17080");
    ASSERT_TRUE(companion.launcher.start(StandinLauncher::corePath(), arguments));
    const auto readiness = companion.launcher.waitForReadiness();
    ASSERT_EQ(readiness.kind, Kind::Error);
    EXPECT_TRUE(readiness.message.contains(QStringLiteral("not a loopback address")));
    EXPECT_EQ(companion.launcher.waitForExit(5s), 1);
}

// --- fault switches -------------------------------------------------------------------------------------------

QByteArray crashOutput(const CompanionCore& companion) {
    return readFile(companion.path(QStringLiteral("work/data/stderrGRPC_NORMAL.log")));
}

// The first wait gives up after 300 ms, well inside the delay of 1500 ms, and leaves the process
// running. The second wait then picks up the readiness line of that same process.
void slowReadiness(CompanionCore& companion) {
    EXPECT_EQ(companion.launch(QStringLiteral("slow-ready=1500"), 300ms).kind, Kind::TimedOut);
    EXPECT_EQ(companion.launcher.waitForReadiness(15s).kind, Kind::Ready);
}

// A core still waiting to become ready ends as promptly as a serving one.
void slowReadinessEndsWhenStdinCloses(CompanionCore& companion) {
    // The delay is a full minute and the exit is awaited for 5 s, so the core passes only if
    // closing the input interrupts the delay.
    EXPECT_EQ(companion.launch(QStringLiteral("slow-ready=60000"), 300ms).kind, Kind::TimedOut);
    companion.launcher.closeStdin();
    EXPECT_EQ(companion.launcher.waitForExit(5s), 0);
}

// Whether the process holds SIGTERM blocked, as the core does from its first moments on: a signal sent before
// would end it by default, which is not what is under test.
bool blocksSigterm(qint64 pid) {
    const auto status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    // The leading newline ties the match to the start of a line. The searched text is 8 characters
    // long, so the value begins at at + 8 and runs to the next newline, which is looked for from
    // at + 1 so as not to find the matched one again.
    const auto at = status.indexOf("\nSigBlk:");
    if (at < 0)
        return false;
    bool ok = false;
    const auto mask = status.mid(at + 8, status.indexOf('\n', at + 1) - at - 8).trimmed().toULongLong(&ok, 16);
    // Signal n is bit n - 1 of the hexadecimal mask. SIGTERM is 15 on Linux, so the bit is 1 <<
    // 14, or 0x4000.
    return ok && (mask & (1ull << (SIGTERM - 1))) != 0;
}

void slowReadinessEndsOnSigterm(CompanionCore& companion) {
    EXPECT_EQ(companion.launch(QStringLiteral("slow-ready=60000"), 300ms).kind, Kind::TimedOut);
    // A wait that timed out after 300 ms does not prove that the process has got as far as
    // blocking the signal, so the mask is polled before the signal is sent.
    ASSERT_TRUE(waitUntil([&] { return blocksSigterm(companion.launcher.process().processId()); }));
    companion.launcher.process().terminate();
    EXPECT_EQ(companion.launcher.waitForExit(5s), 0);
}

// A panic before the readiness line counts as Exited, not Error, because the core never reported
// anything in the agreed form. Standard error may hold other lines first, so the panic is accepted
// at the start of any line there, while the log file has to begin with it.
void panicBeforeReady(CompanionCore& companion) {
    const auto readiness = companion.launch(QStringLiteral("panic"));
    ASSERT_EQ(readiness.kind, Kind::Exited);
    EXPECT_EQ(readiness.exitCode, 2);
    EXPECT_TRUE(companion.launcher.standardError().contains("\npanic: ") ||
                companion.launcher.standardError().startsWith("panic: "));
    EXPECT_TRUE(crashOutput(companion).startsWith("panic: "));
}

void crashAfterReady(CompanionCore& companion) {
    ASSERT_EQ(companion.launch(QStringLiteral("crash-after-ready=200")).kind, Kind::Ready);
    EXPECT_EQ(companion.launcher.waitForExit(10s), 2);
    EXPECT_TRUE(crashOutput(companion).startsWith("panic: "));
}

// The same switch is given all three times, and the first two launches fail while the third
// succeeds. The count therefore outlives the process, and the launches must share one companion
// for it to add up.
void portInUseTwice(CompanionCore& companion) {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto readiness = companion.launch(QStringLiteral("in-use=2"));
        ASSERT_EQ(readiness.kind, Kind::Error) << "attempt " << attempt;
        EXPECT_TRUE(readiness.message.endsWith(QStringLiteral("address already in use")));
        // Each failed core has to be gone before the next launch reuses the companion.
        EXPECT_EQ(companion.launcher.waitForExit(5s), 1);
    }
    EXPECT_EQ(companion.launch(QStringLiteral("in-use=2")).kind, Kind::Ready);
}

// Here the count runs within one process. The refusals arrive in the message type of a reply whose
// gRPC status is OK, which is why the status is asserted for all three calls and the types are
// compared afterwards.
void instanceNotStoppedTwice(CompanionCore& companion) {
    ASSERT_EQ(companion.launch(QStringLiteral("not-stopped=2")).kind, Kind::Ready);
    const auto request = startRequest(companion.writeConfig());
    auto core = companion.core();
    std::vector<kcore::MessageType> replies;
    for (int i = 0; i < 3; ++i) {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::CoreInfoResponse reply;
        ASSERT_TRUE(core->Start(&context, request, &reply).ok());
        replies.push_back(reply.message_type());
    }
    EXPECT_EQ(replies, (std::vector{kcore::INSTANCE_NOT_STOPPED, kcore::INSTANCE_NOT_STOPPED, kcore::EMPTY}));
}

// Subscribes to the status stream, starts the core and collects `wanted` states. With `end`, reads on until the
// core ends the stream (or the 10 s deadline does) and reports how it ended.
std::vector<kcore::CoreInfoResponse> statesAroundStart(CompanionCore& companion, std::size_t wanted,
                                                       grpc::Status* end = nullptr) {
    auto core = companion.core();
    grpc::ClientContext listening;
    withDeadline(listening, 10s);
    auto stream = core->CoreInfoListener(&listening, kcommon::Empty());
    std::vector<kcore::CoreInfoResponse> states;
    kcore::CoreInfoResponse state;
    // The first state is read before the start is requested. That proves the subscription is
    // active; otherwise the core could pass through STARTING before anyone listened, and the
    // counts expected by the callers would not hold.
    if (stream->Read(&state))
        states.push_back(state);
    grpc::ClientContext starting;
    withDeadline(starting);
    kcore::CoreInfoResponse reply;
    EXPECT_TRUE(core->Start(&starting, startRequest(companion.writeConfig()), &reply).ok());
    // Without `end` the size is tested before Read, so the loop stops at the wanted count and does
    // not block waiting for a further message. With `end` the count is ignored and a failed Read
    // ends the loop.
    while ((end || states.size() < wanted) && stream->Read(&state))
        states.push_back(state);
    // Finish waits for the stream to end, and a healthy core keeps it open. Cancelling first
    // avoids sitting out the 10 s deadline; the resulting status is of no interest and is dropped.
    if (!end)
        listening.TryCancel();
    const auto finished = stream->Finish();
    if (end)
        *end = finished;
    return states;
}

void stoppedWithAlertAfterStarting(CompanionCore& companion) {
    // The start call itself still succeeds, as statesAroundStart expects, so the failure is
    // visible in the stream alone: STOPPED, STARTING, then STOPPED again with a message type and a
    // text.
    ASSERT_EQ(companion.launch(QStringLiteral("start-alert")).kind, Kind::Ready);
    const auto states = statesAroundStart(companion, 3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].core_state(), kcore::STOPPED);
    EXPECT_EQ(states[1].core_state(), kcore::STARTING);
    EXPECT_EQ(states[2].core_state(), kcore::STOPPED);
    EXPECT_EQ(states[2].message_type(), kcore::START_SERVICE);
    EXPECT_FALSE(states[2].message().empty());
}

void streamEndsAfterTwoMessages(CompanionCore& companion) {
    ASSERT_EQ(companion.launch(QStringLiteral("stream-limit=2")).kind, Kind::Ready);
    // The status begins as UNKNOWN, so an OK at the end can only have come from the stream. As
    // reading goes on until the stream closes, a count of 2 also shows that no third message
    // followed.
    grpc::Status end(grpc::StatusCode::UNKNOWN, "not finished");
    const auto states = statesAroundStart(companion, 2, &end);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_TRUE(end.ok()) << "the stream ends cleanly after its second message: " << end.error_message();
}

// Returns the certificate of the first run and leaves that of the second in companion.readiness,
// where the two callers compare them. The second is checked for being non-empty, since an empty
// one would make the "new certificate" comparison pass for the wrong reason.
QByteArray certificateAfterRestart(CompanionCore& companion, const QString& faults) {
    EXPECT_EQ(companion.launch(faults).kind, Kind::Ready);
    const auto first = companion.readiness.certificatePem;
    companion.launcher.stop();
    EXPECT_EQ(companion.launch(faults).kind, Kind::Ready);
    EXPECT_NE(companion.readiness.certificatePem, QByteArray());
    return first;
}

void sameCertificateAfterRestart(CompanionCore& companion) {
    // The call in the first argument changes the field named in the second. GoogleTest takes both
    // by reference and compares after the call, so the field already holds the certificate of the
    // second run.
    EXPECT_EQ(certificateAfterRestart(companion, {}), companion.readiness.certificatePem);
}

void newCertificateAfterRestart(CompanionCore& companion) {
    EXPECT_NE(certificateAfterRestart(companion, QStringLiteral("new-cert")), companion.readiness.certificatePem);
}

void ignoresClosedStdin(CompanionCore& companion) {
    ASSERT_EQ(companion.launch(QStringLiteral("ignore-stdin")).kind, Kind::Ready);
    companion.launcher.closeStdin();
    // No exit code means the process was still running when the 700 ms were over.
    EXPECT_EQ(companion.launcher.waitForExit(700ms), std::nullopt);
    EXPECT_EQ(companion.launcher.process().state(), QProcess::Running);
    companion.launcher.stop(200ms); // it still ends on SIGTERM
}

// A misspelt switch has to stop the core with its name in the message; a core that ignored it
// would leave a fault test running against normal behaviour.
void unknownFaultIsAnError(CompanionCore& companion) {
    const auto readiness = companion.launch(QStringLiteral("no-such-fault"));
    ASSERT_EQ(readiness.kind, Kind::Error);
    EXPECT_TRUE(readiness.message.contains(QStringLiteral("no-such-fault")));
}

// Pairs a test name with the function that launches the core and checks it. The launch is left to
// that function because each fault needs its own switch and waiting time.
struct FaultCase {
    const char* name;
    void (*check)(CompanionCore&);
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class CompanionFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Every row gets a new CompanionCore, so counts and certificates kept by one fault do not reach
// the next. A failed ASSERT inside a check returns from that function alone, which is enough here
// because nothing follows the call.
TEST_P(CompanionFaultTest, BehavesAsAsked) {
    CompanionCore companion;
    GetParam().check(companion);
}

// The names given here become part of the test names, so they must be unique and hold no spaces or
// punctuation. NoFaultKeepsCertificate runs without a switch as the counterpart of NewCertificate:
// it shows that the change there comes from the fault and not from the restart.
INSTANTIATE_TEST_SUITE_P(
    Faults, CompanionFaultTest,
    ::testing::Values(FaultCase{"SlowReady", slowReadiness},
                      FaultCase{"SlowReadyThenStdinClosed", slowReadinessEndsWhenStdinCloses},
                      FaultCase{"SlowReadyThenSigterm", slowReadinessEndsOnSigterm}, FaultCase{"PanicBeforeReady", panicBeforeReady},
                      FaultCase{"CrashAfterReady", crashAfterReady}, FaultCase{"InUseTwice", portInUseTwice},
                      FaultCase{"InstanceNotStoppedTwice", instanceNotStoppedTwice},
                      FaultCase{"StartAlert", stoppedWithAlertAfterStarting},
                      FaultCase{"StreamLimit", streamEndsAfterTwoMessages},
                      FaultCase{"NoFaultKeepsCertificate", sameCertificateAfterRestart},
                      FaultCase{"NewCertificate", newCertificateAfterRestart},
                      FaultCase{"IgnoreStdin", ignoresClosedStdin}, FaultCase{"UnknownFault", unknownFaultIsAnError}),
    [](const ::testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

} // namespace
