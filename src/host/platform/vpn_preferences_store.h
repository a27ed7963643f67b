#pragma once

#include "channel/encodable_value.h"
#include "platform/tunnel_connection.h"
#include "vpn/vpn_channel.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace host {

class SerialQueue;

// One on-demand rule: connect, on interfaces of the given type (0 = any).
struct OnDemandRule {
    QString action = QStringLiteral("connect");
    int interfaceTypeMatch = 0;
    friend bool operator==(const OnDemandRule&, const OnDemandRule&) = default;
};

// The tunnel-provider protocol of a saved configuration.
struct TunnelProviderProtocol {
    QString providerBundleIdentifier;
    QString serverAddress;
    bool disconnectOnSleep = false;
    std::optional<platform::EncodableMap> providerConfiguration;
    friend bool operator==(const TunnelProviderProtocol&, const TunnelProviderProtocol&) = default;
};

// One saved tunnel configuration of the system's VPN preferences.
struct TunnelConfiguration {
    QString id; // its identity in the store
    std::optional<TunnelProviderProtocol> protocol; // none: a protocol of another kind
    QString localizedDescription;
    bool enabled = false;
    std::vector<OnDemandRule> onDemandRules;
    bool onDemandEnabled = false;
    friend bool operator==(const TunnelConfiguration&, const TunnelConfiguration&) = default;
};

// The VPN preferences: saved tunnel configurations and their connections. Every operation answers later, on the
// GUI thread, like the system's own. With a file, the configurations persist in one JSON file (0600, in a private
// 0700 folder; it holds the tunnel's port and secret), written on a worker thread. Tests script failures.
class VpnPreferencesStore final : public QObject {
public:
    using MakeConnection = std::function<std::shared_ptr<TunnelConnection>()>;

    // An empty file keeps everything in memory.
    VpnPreferencesStore(QString file, MakeConnection makeConnection);
    ~VpnPreferencesStore() override;

    void loadAll(std::function<void(std::expected<std::vector<TunnelConfiguration>, VpnError>)> done);
    void save(TunnelConfiguration configuration, std::function<void(std::optional<VpnError>)> done);
    void load(const QString& id, std::function<void(std::expected<TunnelConfiguration, VpnError>)> done);
    void remove(const QString& id, std::function<void(std::optional<VpnError>)> done);
    // The one connection of a configuration for the whole run (also of one not saved yet).
    std::shared_ptr<TunnelConnection> connection(const QString& id);

    // Puts a configuration in place without an answer (what another program saved).
    void put(TunnelConfiguration configuration);
    const std::vector<TunnelConfiguration>& saved() const { return saved_; }

    // One-shot failures for tests: the next such operation fails with the error.
    std::optional<VpnError> failLoadAll, failSave, failLoad, failRemove;
    int saveCount = 0;

    // The file form, for the store's own file.
    static QByteArray toJson(const std::vector<TunnelConfiguration>& configurations);
    static std::vector<TunnelConfiguration> fromJson(const QByteArray& json);

private:
    void persist(std::function<void(std::optional<VpnError>)> done);
    void later(std::function<void()> work);

    QString file_;
    MakeConnection makeConnection_;
    std::vector<TunnelConfiguration> saved_;
    std::map<QString, std::shared_ptr<TunnelConnection>> connections_;
    std::unique_ptr<SerialQueue> writer_;
};

} // namespace host
