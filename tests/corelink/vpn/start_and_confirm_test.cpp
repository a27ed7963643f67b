// Start-and-confirm against the stand-in companion: Start is repeated while the previous instance goes down, and
// the start counts only once the status stream confirms it.
#include "vpn_fixture.h"

namespace {

using namespace testsupport;

class StartAndConfirmTest : public ::testing::Test {
protected:
    // `faults` reach the companion through its environment.
    void launch(const char* faults = "") {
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
    launch("not-stopped=1000");
    const QDateTime before = clock_.now();
    const auto result = driveWithClock(startOnceStopped(client_, request(), clock_), clock_, 150ms, 60000);
    ASSERT_TRUE(result->done);
    ASSERT_EQ(thrownText(result), "");
    EXPECT_EQ(result->value->message_type(), kcore::INSTANCE_NOT_STOPPED);
    EXPECT_EQ(before.msecsTo(clock_.now()), 10050); // the first Start at or past the deadline ends it
}

TEST_F(StartAndConfirmTest, AlreadyStartedComesBackAtOnce) {
    launch();
    ASSERT_EQ(driveWithClock(startAndConfirm(client_, request(), clock_), clock_, 150ms)->value->core_state(),
              kcore::STARTED);
    const auto again = await(startAndConfirm(client_, request(), clock_));
    EXPECT_EQ(again.message_type(), kcore::ALREADY_STARTED);
    EXPECT_EQ(clock_.pendingTimers(), 0);
}

TEST_F(StartAndConfirmTest, ACoreThatStopsAfterStartingGivesItsOwnFailure) {
    launch("start-alert");
    const auto reply = await(startAndConfirm(client_, request(), clock_));
    EXPECT_EQ(reply.core_state(), kcore::STOPPED);
    EXPECT_EQ(reply.message_type(), kcore::START_SERVICE);
    EXPECT_EQ(reply.message(), "stand-in fault: the service failed to start");
}

} // namespace
