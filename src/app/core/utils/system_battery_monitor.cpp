/*
 * Answers battery state and level by asking UPower over D-Bus, and reads the kernel's folder when
 * that call gives nothing. batteryState() and batteryLevel() each start a fresh read() and keep
 * one field of it, so two calls may describe different moments. A UPower signal triggers another
 * read, whose state goes to the observers registered through stateChanges(). Subscriptions hold
 * the observer table weakly and a running notification holds it strongly, so both may outlast the
 * monitor.
 */
#include "core/utils/system_battery_monitor.h"

#include "async/detached.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString displayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// After this long without a reply the call ends in an error, and read() turns to the folder.
constexpr int dbusTimeoutMs = 2000;
// A sysfs attribute is a few bytes.
constexpr qint64 attributeLimit = 64;

// Sysfs ends a value with a line break, so without the trim the comparisons below would fail. A
// file that cannot be opened reads as empty text.
QString readAttribute(const QDir& supply, const QString& name) {
    QFile file(supply.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(attributeLimit)).trimmed();
}

BatteryState stateOfStatus(const QString& status) {
    if (status == u"Charging")
        return BatteryState::charging;
    if (status == u"Discharging")
        return BatteryState::discharging;
    if (status == u"Full")
        return BatteryState::full;
    if (status == u"Not charging")
        return BatteryState::connectedNotCharging;
    // Also reached by the empty text of a missing "status" file.
    return BatteryState::unknown;
}

// UPower's device states: 1 charging, 2 discharging, 3 empty, 4 fully charged, 5 pending charge,
// 6 pending discharge.
BatteryState stateOfUpower(uint state) {
    switch (state) {
    case 1:
        return BatteryState::charging;
    case 2:
    case 3:
        return BatteryState::discharging;
    case 4:
        return BatteryState::full;
    case 5:
    case 6:
        return BatteryState::connectedNotCharging;
    default:
        return BatteryState::unknown;
    }
}

} // namespace

PowerSupplyReading readPowerSupplies(const QString& folder) {
    const QDir root(folder);
    // Sorted by name, so with BAT0 and BAT1 the answer comes from BAT0 on every read. The supplies
    // are symbolic links to folders, which the filter lets through because NoSymLinks is not set.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir supply(root.filePath(name));
        if (readAttribute(supply, QStringLiteral("type")) != u"Battery")
            continue;
        // Only an explicit "0" skips the battery; a supply without this attribute counts as
        // present.
        if (readAttribute(supply, QStringLiteral("present")) == u"0")
            continue;
        PowerSupplyReading reading;
        reading.state = stateOfStatus(readAttribute(supply, QStringLiteral("status")));
        bool ok = false;
        const int capacity = readAttribute(supply, QStringLiteral("capacity")).toInt(&ok);
        // A capacity that is no number or lies outside 0 to 100 leaves the level empty, while the
        // state is still reported.
        if (ok && capacity >= 0 && capacity <= 100)
            reading.level = capacity;
        return reading;
    }
    return {};
}

// Ids only count up, so a late cancellation cannot remove an observer added after its own. The map
// also keeps observers in the order they subscribed.
struct SystemBatteryMonitor::Listeners {
    quint64 nextId = 0;
    std::map<quint64, platform::Observer<BatteryState>> observers;
};

SystemBatteryMonitor::SystemBatteryMonitor(QString powerSupplyFolder)
    : folder_(std::move(powerSupplyFolder))
    , listeners_(std::make_shared<Listeners>()) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // The slot takes no arguments: the signal's content is dropped and serves only as the cue
        // for a fresh read. The result is kept so that the destructor undoes only a connection
        // that was made.
        upowerWatched_ = bus.connect(upowerService, displayDevice, propertiesInterface,
                                     QStringLiteral("PropertiesChanged"), this, SLOT(upowerPropertiesChanged()));
    }
}

SystemBatteryMonitor::~SystemBatteryMonitor() {
    if (upowerWatched_) {
        QDBusConnection::systemBus().disconnect(upowerService, displayDevice, propertiesInterface,
                                                QStringLiteral("PropertiesChanged"), this,
                                                SLOT(upowerPropertiesChanged()));
    }
}

// Nothing means UPower did not answer and sends read() to the folder. A default reading means it
// answered that no battery is present, which is final.
QCoro::Task<std::optional<PowerSupplyReading>> SystemBatteryMonitor::readUpower() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage message =
        QDBusMessage::createMethodCall(upowerService, displayDevice, propertiesInterface, QStringLiteral("GetAll"));
    message << deviceInterface;
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, dbusTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QVariantMap> reply = watcher;
    if (reply.isError())
        co_return std::nullopt;
    const QVariantMap properties = reply.value();
    PowerSupplyReading reading;
    if (!properties.value(QStringLiteral("IsPresent")).toBool())
        co_return reading;
    reading.state = stateOfUpower(properties.value(QStringLiteral("State")).toUInt());
    bool ok = false;
    const double percentage = properties.value(QStringLiteral("Percentage")).toDouble(&ok);
    // The fraction is cut, not rounded: 79.9 gives 79. NaN fails both comparisons and leaves the
    // level empty.
    if (ok && percentage >= 0 && percentage <= 100)
        reading.level = static_cast<int>(percentage);
    co_return reading;
}

QCoro::Task<PowerSupplyReading> SystemBatteryMonitor::read() {
    // Copied before the first suspension, because the monitor may be destroyed while the coroutine
    // waits; nothing after that point touches a member.
    const QString folder = folder_;
    if (const auto upower = co_await readUpower())
        co_return *upower;
    // QPromise can only be moved, so the shared pointer makes the lambda copyable and keeps the
    // promise alive until the worker has finished it.
    auto promise = std::make_shared<QPromise<PowerSupplyReading>>();
    QFuture<PowerSupplyReading> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, folder] {
        promise->addResult(readPowerSupplies(folder));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<BatteryState> SystemBatteryMonitor::batteryState() {
    auto reading = read();
    const PowerSupplyReading result = co_await reading;
    co_return result.state;
}

QCoro::Task<std::optional<int>> SystemBatteryMonitor::batteryLevel() {
    auto reading = read();
    const PowerSupplyReading result = co_await reading;
    co_return result.level;
}

// The observer is stored when someone subscribes, and first hears a state after the next UPower
// signal. Subscribing after the monitor is gone gives an empty subscription, and cancelling then
// does nothing.
platform::Stream<BatteryState> SystemBatteryMonitor::stateChanges() {
    return platform::Stream<BatteryState>([weak = std::weak_ptr(listeners_)](platform::Observer<BatteryState> observer) {
        const auto listeners = weak.lock();
        if (!listeners)
            return platform::Subscription();
        const quint64 id = listeners->nextId++;
        listeners->observers.emplace(id, std::move(observer));
        return platform::Subscription([weak, id] {
            if (const auto alive = weak.lock())
                alive->observers.erase(id);
        });
    });
}

void SystemBatteryMonitor::upowerPropertiesChanged() {
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    platform::startDetached([](QPointer<SystemBatteryMonitor> self, std::shared_ptr<Listeners> listeners) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const BatteryState state = co_await self->batteryState();
        // A copy: a listener may cancel itself while it is told.
        const auto observers = listeners->observers;
        for (const auto& [id, observer] : observers) {
            // The second test skips an observer that an earlier one cancelled during this round.
            // States are not compared with the previous one, so a signal about another property
            // repeats the same state.
            if (observer.onData && listeners->observers.contains(id))
                observer.onData(state);
        }
    }(QPointer(this), listeners_));
}

const platform::Provider<std::shared_ptr<BatteryMonitor>> batteryMonitorProvider{
    "batteryMonitorProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<BatteryMonitor> { return std::make_shared<SystemBatteryMonitor>(); }};
