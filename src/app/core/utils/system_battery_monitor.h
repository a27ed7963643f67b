#pragma once

#include "core/utils/low_battery_watch.h"
#include "state/providers.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

// A battery reading taken from the kernel's power-supply folder (one subfolder per supply with "type", "status"
// and "capacity"); the first supply of type "Battery" counts. No battery gives an unknown state and no level.
struct PowerSupplyReading {
    BatteryState state = BatteryState::unknown;
    std::optional<int> level;
};
PowerSupplyReading readPowerSupplies(const QString& folder);

// The desktop's battery: UPower's display device over the system D-Bus, or, without UPower, the kernel's
// power-supply folder. Changes are reported while UPower is there; the low-battery watch polls besides. Reads never
// block the GUI thread: D-Bus calls are asynchronous and bounded, the folder is read on a worker.
class SystemBatteryMonitor final : public QObject, public BatteryMonitor {
    Q_OBJECT
public:
    explicit SystemBatteryMonitor(QString powerSupplyFolder = QStringLiteral("/sys/class/power_supply"));
    ~SystemBatteryMonitor() override;

    QCoro::Task<BatteryState> batteryState() override;
    QCoro::Task<std::optional<int>> batteryLevel() override;
    platform::Stream<BatteryState> stateChanges() override;

private:
    Q_SLOT void upowerPropertiesChanged();

    struct Listeners;
    QCoro::Task<PowerSupplyReading> read();
    QCoro::Task<std::optional<PowerSupplyReading>> readUpower();

    QString folder_;
    bool upowerWatched_ = false;
    std::shared_ptr<Listeners> listeners_;
};

extern const platform::Provider<std::shared_ptr<BatteryMonitor>> batteryMonitorProvider;
