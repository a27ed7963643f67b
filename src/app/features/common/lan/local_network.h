#pragma once

#include "async/clock.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Whether a peer's address belongs to the local network: loopback, link-local, the private IPv4 ranges and the
// unique-local IPv6 range; an IPv4-mapped IPv6 address is judged as its IPv4 address.
bool isLocalNetwork(const QHostAddress& address);

// A machine address that other devices of the local network can reach: local, and not a loopback address.
bool isReachableLanAddress(const std::optional<QHostAddress>& address);

// Asks for this machine's address in the local network; the answer's text, none when the question failed.
class LanAddressSource {
public:
    virtual ~LanAddressSource() = default;
    virtual QCoro::Task<std::optional<QString>> ask() = 0;
};

// The proxy core's answer (its failure is logged by the core service).
std::shared_ptr<LanAddressSource> coreLanAddressSource(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<LanAddressSource>> lanAddressSourceProvider;

inline constexpr std::chrono::milliseconds lanLookupLimit{10'000};

// The machine's LAN address as an IP address: none when the source fails, answers something that is no address,
// or is silent for `limit`.
QCoro::Task<std::optional<QHostAddress>> findLanIp(std::shared_ptr<LanAddressSource> source,
                                                   platform::Clock& clock = platform::Clock::system(),
                                                   std::chrono::milliseconds limit = lanLookupLimit);

// Starts findLanIp and hands its answer to `found`, unless the receiver is gone by then.
void lookUpLanIp(std::shared_ptr<LanAddressSource> source, platform::Clock& clock, QObject* receiver,
                 std::function<void(std::optional<QHostAddress>)> found);
