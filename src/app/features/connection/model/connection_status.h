#pragma once

#include "features/connection/model/connection_failure.h"

// The state of the connection that the home screen, the tray and the proxy views follow.
struct Disconnected {
    std::optional<ConnectionFailure> connectionFailure;
    bool operator==(const Disconnected&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct NoAvailableProxies {
    bool operator==(const NoAvailableProxies&) const = default;
};
struct Connected {
    bool operator==(const Connected&) const = default;
};
struct Disconnecting {
    bool operator==(const Disconnecting&) const = default;
};
struct HotReloading {
    bool operator==(const HotReloading&) const = default;
};

class ConnectionStatus {
public:
    using Value = std::variant<Disconnected, Connecting, Waiting, NoAvailableProxies, Connected, Disconnecting,
                               HotReloading>;

    ConnectionStatus(Value value = Disconnected{})
        : value_(std::move(value)) {}
    template <typename V>
    requires std::is_constructible_v<Value, V> ConnectionStatus(V value)
        : value_(std::move(value)) {}

    const Value& value() const { return value_; }
    template <typename V> bool is() const { return std::holds_alternative<V>(value_); }

    // Connected, Waiting, NoAvailableProxies or HotReloading.
    bool isRunning() const;
    // The log word: "CONNECTED", "CONNECTION FAILURE: <failure>", ...
    QString format() const;
    QString present(const Translations& t) const;
    // "ConnectionStatus.connected()", "ConnectionStatus.disconnected(connectionFailure: null)", ...
    QString toString() const;

    bool operator==(const ConnectionStatus&) const = default;

private:
    Value value_;
};

// Follows ==: the variant, and a disconnected status's failure.
size_t qHash(const ConnectionStatus& status, size_t seed = 0);
