/*
 * Models the core's life cycle as a variant with one small type per state, so data such as the
 * alert exists only in the state it belongs to. Values come from the named factories or from a
 * core reply, and are then read by type test, by visiting the variant or as a connection failure.
 * Two statuses are equal when they hold the same state with equal data.
 */
#pragma once

#include "features/connection/model/connection_failure.h"
#include "singbox/model/enum_faces.h"

namespace kcore {
class CoreInfoResponse;
}

// Why the core stopped.
enum class CoreAlert {
    requestVPNPermission, requestNotificationPermission, emptyConfiguration, startCommandServer, createService,
    startService, alreadyStarted, startFailed
};

// clang-format off
template <> struct EnumNames<CoreAlert> {
    // Listed in the order of the enumerators, so each name sits at its value's index:
    // startCommandServer is 3 in both. A new alert needs its name at the same place.
    static constexpr std::array names{"requestVPNPermission", "requestNotificationPermission", "emptyConfiguration",
                                      "startCommandServer", "createService", "startService", "alreadyStarted",
                                      "startFailed"};
};
template <> struct EnumTypeName<CoreAlert> { static constexpr const char* name = "CoreAlert"; };
// clang-format on

struct CoreStopped {
    // Empty for a stop that is not a failure.
    std::optional<CoreAlert> alert;
    std::optional<QString> message;
    bool operator==(const CoreStopped&) const = default;
};
// Holds nothing, as the type alone tells the state. The comparison is still needed, because
// comparing the variant requires it of every alternative.
struct CoreStarting {
    bool operator==(const CoreStarting&) const = default;
};
struct CoreWaiting {
    bool operator==(const CoreWaiting&) const = default;
};
struct CoreNoAvailableProxies {
    bool operator==(const CoreNoAvailableProxies&) const = default;
};
struct CoreStarted {
    bool operator==(const CoreStarted&) const = default;
};
struct CoreStopping {
    bool operator==(const CoreStopping&) const = default;
};
struct CoreHotReloading {
    bool operator==(const CoreHotReloading&) const = default;
};

// The app's view of the core's life cycle.
class CoreStatus {
public:
    using Value = std::variant<CoreStopped, CoreStarting, CoreWaiting, CoreNoAvailableProxies, CoreStarted,
                               CoreStopping, CoreHotReloading>;

    // A default-constructed status is stopped, with neither alert nor message.
    CoreStatus(Value value = CoreStopped{})
        : value_(std::move(value)) {}
    // Lets a state such as CoreStarting convert to CoreStatus in one step. Without it the
    // factories could not return a bare state, since C++ does not chain the two conversions
    // through Value implicitly.
    template <typename V>
    requires std::is_constructible_v<Value, V> CoreStatus(V value)
        : value_(std::move(value)) {}

    static CoreStatus stopped(std::optional<CoreAlert> alert = std::nullopt,
                              std::optional<QString> message = std::nullopt) {
        return CoreStopped{alert, std::move(message)};
    }
    static CoreStatus starting() { return CoreStarting{}; }
    static CoreStatus waiting() { return CoreWaiting{}; }
    static CoreStatus noAvailableProxies() { return CoreNoAvailableProxies{}; }
    static CoreStatus started() { return CoreStarted{}; }
    static CoreStatus stopping() { return CoreStopping{}; }
    static CoreStatus hotReloading() { return CoreHotReloading{}; }

    // Throws on a state outside the known seven: "unexpected status [<reply>]".
    static CoreStatus fromCoreInfo(const kcore::CoreInfoResponse& reply);

    // Refers into this object, so it must not outlive the status.
    const Value& value() const { return value_; }
    // Compiles only for a type that occurs exactly once in Value.
    template <typename V> bool is() const { return std::holds_alternative<V>(value_); }

    // The connection failure a stopped core's alert stands for; none otherwise.
    std::optional<ConnectionFailure> getCoreAlert() const;

    QString toString() const;
    bool operator==(const CoreStatus&) const = default;

private:
    // The held alternative's index picks the name in toString(), so adding or moving alternatives
    // means changing the table there too.
    Value value_;
};
