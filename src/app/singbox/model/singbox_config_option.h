#pragma once

#include "singbox/model/singbox_hop_options.h"
#include "singbox/model/singbox_tls_tricks.h"

#include <chrono>
#include <memory>

// The complete option set handed to the proxy core. Its JSON object is a contract with the core: kebab-case keys in
// declaration order, every key always written (nulls included).
struct SingboxConfigOption {
    QString region;
    BalancerStrategy balancerStrategy = BalancerStrategy::roundRobin;
    DefaultProxy defaultProxy = DefaultProxy::balance;
    bool useSystemTlsEngine = true;
    bool executeConfigAsIs = false;
    LogLevel logLevel = LogLevel::warn;
    std::optional<QDateTime> logLevelUntil;
    std::optional<LogLevel> logLevelAfter;
    bool resolveDestination = false;
    IPv6Mode ipv6Mode = IPv6Mode::ipv4Only;
    QString remoteDnsAddress;
    DomainStrategy remoteDnsDomainStrategy = DomainStrategy::auto_;
    QString directDnsAddress;
    DomainStrategy directDnsDomainStrategy = DomainStrategy::auto_;
    qint64 mixedPort = 0;
    qint64 tproxyPort = 0;
    qint64 directPort = 0;
    qint64 redirectPort = 0;
    bool enableMixedPort = false;
    bool enableTproxyPort = false;
    bool enableDirectPort = false;
    bool enableRedirectPort = false;
    TunImplementation tunImplementation = TunImplementation::sing15;
    qint64 mtu = 0;
    bool strictRoute = false;
    QString connectionTestUrl;
    std::optional<QString> ipinfoUrl;
    qint64 keepTop = -1;
    bool keepTopQuick = false;
    QStringList keepTopCountries;
    QStringList keepTopPinned;
    QStringList keepTags;
    std::chrono::microseconds urlTestInterval{0};
    bool enableClashApi = false;
    qint64 clashApiPort = 0;
    bool enableTun = false;
    bool routerMode = false;
    bool setSystemProxy = false;
    bool allowConnectionFromLan = false;
    QString lanSharingPassword;
    qint64 lanSharingPort = 0;
    bool localProxyAuth = false;
    bool localProxyInVpn = false;
    bool enableFakeDns = false;
    bool independentDnsCache = false;
    // Held unchanged and shared between copies: with hundreds of rules it is the bulk of the set.
    std::shared_ptr<const OrderedJson> routeRule = std::make_shared<const OrderedJson>(OrderedJson::object());
    SingboxTlsTricks tlsTricks;
    ChainStatus chainStatus = ChainStatus::off;
    SingboxExtraSecurityOption extraSecurity;
    SingboxUnblockerOption unblocker;

    // Throws OptionJsonError (or the range errors of OptionalRange::parse) on the first violation.
    static SingboxConfigOption fromJson(const OrderedJson& json);
    // The same, taking the route-rule object over instead of copying it.
    static SingboxConfigOption fromJson(OrderedJson&& json);
    OrderedJson toJson() const;

    // For logs only: every field in order, secrets masked.
    QString toString() const;

    // Field by field; the route-rule object deeply, its members in any order.
    bool operator==(const SingboxConfigOption& other) const;
};
