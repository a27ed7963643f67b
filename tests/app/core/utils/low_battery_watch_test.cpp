#include "async/behavior_subject.h"
#include "core/utils/low_battery_watch.h"
#include "fake_clock.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class FakeBattery : public BatteryMonitor {
public:
    BatteryState state = BatteryState::discharging;
    std::optional<int> level = 50;
    bool failLevel = false;
    platform::BehaviorSubject<BatteryState> changes; // changes only, like the platform's stream
    int levelReads = 0;

    QCoro::Task<BatteryState> batteryState() override { co_return state; }
    QCoro::Task<std::optional<int>> batteryLevel() override {
        ++levelReads;
        if (failLevel)
            throw std::runtime_error("no battery");
        co_return level;
    }
    platform::Stream<BatteryState> stateChanges() override { return changes.stream(); }
};

struct LowBatteryWatchTest : testing::Test {
    std::shared_ptr<FakeBattery> battery = std::make_shared<FakeBattery>();
    testsupport::FakeClock clock;
    LogRoot root;
    QStringList logged;
    platform::Subscription logging = root.listen([this](const LogRecord& record) {
        EXPECT_EQ(record.level, LoggingLevel::info);
        logged << record.message;
    });

    std::unique_ptr<LowBatteryWatch> mount() {
        return std::make_unique<LowBatteryWatch>(battery, clock, nullptr,
                                                 Logger(QStringLiteral("app.LowBattery"), &root));
    }
};

TEST_F(LowBatteryWatchTest, ChecksAtMountOnEveryChangeAndEveryMinute) {
    battery->level = 3;
    const auto watch = mount();
    EXPECT_TRUE(watch->isLow());
    EXPECT_EQ(logged, QStringList{u"battery low: endless animations stop"_s});

    battery->level = 40;
    clock.advance(std::chrono::seconds(59));
    EXPECT_TRUE(watch->isLow());
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(watch->isLow());
    EXPECT_EQ(logged.last(), u"battery fine again"_s);

    battery->level = 4;
    battery->changes.add(BatteryState::discharging);
    EXPECT_TRUE(watch->isLow());

    battery->state = BatteryState::charging;
    const int readsBefore = battery->levelReads;
    battery->changes.add(BatteryState::charging);
    EXPECT_FALSE(watch->isLow());
    EXPECT_EQ(battery->levelReads, readsBefore); // the level is asked only while discharging
    EXPECT_EQ(logged.size(), 4);
}

TEST_F(LowBatteryWatchTest, ZeroMissingOrFailingLevelIsNotLow) {
    for (const std::optional<int> level : {std::optional<int>(0), std::optional<int>(5), std::optional<int>()}) {
        battery->level = level;
        EXPECT_FALSE(mount()->isLow());
    }
    battery->failLevel = true;
    EXPECT_FALSE(mount()->isLow());
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(LowBatteryWatchTest, UnmountStopsTheTimerAndTheSubscription) {
    auto watch = mount();
    EXPECT_EQ(clock.pendingTimers(), 1);
    watch.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    battery->level = 2;
    battery->changes.add(BatteryState::discharging);
    EXPECT_TRUE(logged.isEmpty());
}

} // namespace
