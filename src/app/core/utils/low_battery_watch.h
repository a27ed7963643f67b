#pragma once

#include "async/clock.h"
#include "async/stream.h"
#include "async/subscription.h"
#include "core/logger/logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

enum class BatteryState { unknown, full, charging, connectedNotCharging, discharging };

// The platform's battery: its state, its charge in percent (nothing when unknown), and changes of state.
class BatteryMonitor {
public:
    virtual ~BatteryMonitor() = default;

    virtual QCoro::Task<BatteryState> batteryState() = 0;
    virtual QCoro::Task<std::optional<int>> batteryLevel() = 0;
    virtual platform::Stream<BatteryState> stateChanges() = 0;
};

// Whether the battery is nearly empty (1 to 4 % while discharging), for a screen element that stops its endless
// animations then. Checks at once, on every battery change and every minute; lives as long as its owner.
class LowBatteryWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{60};

    LowBatteryWatch(std::shared_ptr<BatteryMonitor> monitor, platform::Clock& clock, QObject* owner = nullptr,
                    Logger logger = appLogger(QStringLiteral("LowBattery")));

    bool isLow() const { return low_; }

Q_SIGNALS:
    void lowChanged(bool low);

private:
    QCoro::Task<void> check();
    void scheduleTick();

    std::shared_ptr<BatteryMonitor> monitor_;
    platform::Clock& clock_;
    Logger logger_;
    bool low_ = false;
    platform::Subscription changes_;
    std::unique_ptr<platform::TimerHandle> tick_;
};
