/*
 * Turns battery readings into one flag: construction, state changes and a self-renewing timer all
 * run the same check, which emits lowChanged only when the flag flips.
 */
#include "core/utils/low_battery_watch.h"

#include <QPointer>

LowBatteryWatch::LowBatteryWatch(std::shared_ptr<BatteryMonitor> monitor, platform::Clock& clock, QObject* owner,
                                 Logger logger)
    : QObject(owner)
    , monitor_(std::move(monitor))
    , clock_(clock)
    , logger_(std::move(logger)) {
    changes_ = monitor_->stateChanges().listen([this](const BatteryState&) { check(); });
    scheduleTick();
    check();
}

void LowBatteryWatch::scheduleTick() {
    tick_ = clock_.schedule(checkInterval, [this] {
        // Each schedule fires once, so the next tick is set up here.
        scheduleTick();
        check();
    });
}

QCoro::Task<void> LowBatteryWatch::check() {
    // The monitor is held by the coroutine, so a check that ends after the owner is gone touches nothing.
    const std::shared_ptr<BatteryMonitor> monitor = monitor_;
    // The object may be destroyed during either await; until self is tested, only locals are used.
    QPointer self(this);
    bool low = false;
    try {
        if (co_await monitor->batteryState() == BatteryState::discharging) {
            const std::optional<int> level = co_await monitor->batteryLevel();
            // An unknown level or 0 does not count as low.
            low = level && *level >= 1 && *level <= 4;
        }
    } catch (...) {
        // A failed reading counts as not low, so it also clears an earlier warning.
        low = false;
    }
    if (!self || low == low_)
        co_return;
    low_ = low;
    logger_.info(low ? QStringLiteral("battery low: endless animations stop") : QStringLiteral("battery fine again"));
    Q_EMIT lowChanged(low);
}
