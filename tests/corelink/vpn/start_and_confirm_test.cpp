// Start-and-confirm against the stand-in companion: Start is repeated while the previous instance goes down, and
// the start counts only once the status stream confirms it.
#include "vpn_fixture.h"
#include "async/timeout_error.h"
#include "korvanecore/core_interface/loopback_channel.h"

#include <atomic>
#include <grpcpp/grpcpp.h>
#include <kcore.grpc.pb.h>
#include <thread>

namespace {

using namespace testsupport;

class StartAndConfirmTest : public ::testing::Test {
protected:
    // `faults` reach the companion through its environment.
    void launch(const char* faults = "") {
        // Scoped to launch, so the companion has to be set up before this returns; the faults then
        // don't carry over to the next test.
        ScopedEnvironment environment("KORVANE_STANDIN_FAULTS", faults);
        desktop_ = std::make_unique<DesktopCore>();
        ASSERT_EQ(desktop_->setup(), QString());
        client_ = desktop_->core->fgClient();
        config_ = desktop_->path(QStringLiteral("work/config.json"));
        writeFile(config_, directConfig());
    }
    kcore::StartRequest request() const {
        kcore::StartRequest request;
        request.set_config_path(config_.toStdString());
        request.set_config_name("test");
        return request;
    }

    // Declared first and so destroyed last: the client goes before the core it talks to, and the
    // clock outlives both.
    FakeClock clock_;
    std::unique_ptr<DesktopCore> desktop_;
    std::shared_ptr<CoreClient> client_;
    QString config_;
};

TEST_F(StartAndConfirmTest, RepeatsStartWhileThePreviousInstanceStopsThenWaitsForTheStream) {
    launch("not-stopped=3");
    const QDateTime before = clock_.now();
    const auto result = driveWithClock(startAndConfirm(client_, request(), clock_), clock_, 150ms);
    ASSERT_TRUE(result->done);
    ASSERT_EQ(thrownText(result), "");
    // Three INSTANCE_NOT_STOPPED answers, 150 ms apart, then the fourth Start was taken. The stand-in first replays
    // its current state, STOPPED, which must not count as a failed start.
    EXPECT_EQ(before.msecsTo(clock_.now()), 450);
    EXPECT_EQ(result->value->core_state(), kcore::STARTED);
    EXPECT_EQ(clock_.pendingTimers(), 0) << "the 120 s limit is dropped with the wait";
}

TEST_F(StartAndConfirmTest, GivesUpRepeatingAfterTenSeconds) {
    // Far more refusals than ten seconds of retries can use up, so only the deadline can end the
    // loop.
    launch("not-stopped=1000");
    const QDateTime before = clock_.now();
    const auto result = driveWithClock(startOnceStopped(client_, request(), clock_), clock_, 150ms, 60000);
    ASSERT_TRUE(result->done);
    ASSERT_EQ(thrownText(result), "");
    EXPECT_EQ(result->value->message_type(), kcore::INSTANCE_NOT_STOPPED);
    // 66 pauses of 150 ms reach 9900 ms, still short of 10000, so one more follows: 67 * 150 =
    // 10050. The last refusal is returned as an ordinary reply, not thrown.
    EXPECT_EQ(before.msecsTo(clock_.now()), 10050); // the first Start at or past the deadline ends it
}

TEST_F(StartAndConfirmTest, AlreadyStartedComesBackAtOnce) {
    launch();
    ASSERT_EQ(driveWithClock(startAndConfirm(client_, request(), clock_), clock_, 150ms)->value->core_state(),
              kcore::STARTED);
    // Nothing advances the clock here, so the answer can't depend on a retry pause or on the
    // confirmation limit.
    const auto again = await(startAndConfirm(client_, request(), clock_));
    EXPECT_EQ(again.message_type(), kcore::ALREADY_STARTED);
    EXPECT_EQ(clock_.pendingTimers(), 0);
}

TEST_F(StartAndConfirmTest, ACoreThatStopsAfterStartingGivesItsOwnFailure) {
    launch("start-alert");
    const auto reply = await(startAndConfirm(client_, request(), clock_));
    EXPECT_EQ(reply.core_state(), kcore::STOPPED);
    // The core's own type and message come through unchanged; INSTANCE_NOT_STARTED is kept for a
    // stop that carries no reason.
    EXPECT_EQ(reply.message_type(), kcore::START_SERVICE);
    EXPECT_EQ(reply.message(), "stand-in fault: the service failed to start");
}

// A core that takes Start and then stays STARTING: its status stream says so once and holds until the caller
// cancels it (at most 60 s). Told to, it stops cleanly after Start instead: STOPPED with no message.
class EverStartingCore final : public kcore::Core::Service {
public:
    explicit EverStartingCore(bool stopsAfterStart = false) : stopsAfterStart_(stopsAfterStart) {
        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(this);
        // Port 0 lets the system choose, and the chosen number is written to `port` only when the
        // server is built, so port_ is copied afterwards.
        server_ = builder.BuildAndStart();
        port_ = static_cast<quint16>(port);
    }
    // Shutdown waits for running handlers and cancels those left after two seconds, which ends the
    // listener's loop. It runs before the members are destroyed, so no handler touches a dead
    // flag.
    ~EverStartingCore() override { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2)); }

    std::shared_ptr<CoreClient> client() const {
        return std::make_shared<CoreClient>(
            makeLoopbackChannel(LoopbackChannelKind::Plaintext, port_, grpc::InsecureChannelCredentials()));
    }

    grpc::Status Start(grpc::ServerContext*, const kcore::StartRequest*, kcore::CoreInfoResponse* response) override {
        response->set_core_state(kcore::STARTING);
        response->set_message_type(kcore::EMPTY);
        started = true;
        return grpc::Status::OK;
    }
    grpc::Status CoreInfoListener(grpc::ServerContext* context, const kcommon::Empty*,
                                  grpc::ServerWriter<kcore::CoreInfoResponse>* writer) override {
        kcore::CoreInfoResponse starting;
        starting.set_core_state(kcore::STARTING);
        writer->Write(starting);
        // Set after the first write, so a test that sees it knows STARTING has already been sent.
        listening = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool stopped = false;
        while (!context->IsCancelled() && std::chrono::steady_clock::now() < giveUp) {
            // Waits for Start, because a STOPPED sent earlier would look like the replayed old
            // state, which doesn't count as a failure. The local flag keeps it to one message.
            if (stopsAfterStart_ && started && !stopped) {
                kcore::CoreInfoResponse stop;
                stop.set_core_state(kcore::STOPPED);
                stop.set_message_type(kcore::EMPTY);
                writer->Write(stop);
                stopped = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Stored before `listening` is cleared: tests wait for that flag to drop and then read
        // this one. It stays false if the 60 s ran out instead.
        cancelled = context->IsCancelled();
        listening = false;
        return grpc::Status::CANCELLED;
    }

    // Written on gRPC's threads and read on the test's, hence atomic.
    std::atomic<bool> listening = false;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> started = false;

private:
    const bool stopsAfterStart_;
    std::unique_ptr<grpc::Server> server_;
    quint16 port_ = 0;
};

TEST(StartConfirmLimitTest, ACoreThatNeverConfirmsFailsAfterTwoMinutesAndItsStreamIsCancelled) {
    EverStartingCore fake;
    FakeClock clock;
    kcore::StartRequest request;
    request.set_config_path("/nowhere/config.json");

    // Probed, not awaited, because the test has to move the clock while the call is still pending.
    const auto result = probe(startAndConfirm(fake.client(), request, clock));
    // Start was accepted: only the confirmation limit is pending.
    ASSERT_TRUE(waitUntil([&] { return fake.listening && clock.nextDueIn() == 120000ms; }));
    clock.advance(119999ms);
    // Gives a timeout that fired 1 ms early the chance to be delivered, so the check below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result->done);

    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    ASSERT_NE(result->exception, nullptr);
    EXPECT_THROW(std::rethrow_exception(result->exception), platform::TimeoutError);
    // Cancellation reaches the server's thread a little later, so it is polled for.
    EXPECT_TRUE(waitUntil([&] { return !fake.listening; }));
    EXPECT_TRUE(fake.cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(StartConfirmLimitTest, ACoreThatStopsCleanlyAfterStartingFailsAsNotStarted) {
    EverStartingCore fake(true);
    FakeClock clock;
    kcore::StartRequest request;
    request.set_config_path("/nowhere/config.json");

    const auto result = probe(startAndConfirm(fake.client(), request, clock));
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    ASSERT_EQ(result->exception, nullptr);
    // The stream's STOPPED came with EMPTY and no text; the caller gets this type and message in
    // its place, as a value and not an exception.
    EXPECT_EQ(result->value->message_type(), kcore::INSTANCE_NOT_STARTED);
    EXPECT_EQ(result->value->message(), "the core stopped while it started");
    EXPECT_TRUE(waitUntil([&] { return !fake.listening; })) << "the status stream is cancelled";
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
