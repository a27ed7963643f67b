#pragma once

#include "vpn/vpn_channel.h"

#include <QObject>

#include <functional>
#include <optional>

namespace host {

enum class TunnelStatus { invalid, disconnected, connecting, connected, reasserting, disconnecting };

// The connection of one saved tunnel configuration: its status, and the packet-tunnel session that starts and
// stops it. statusChanged is emitted on the GUI thread after every change of status().
class TunnelConnection : public QObject {
    Q_OBJECT

public:
    virtual TunnelStatus status() const = 0;
    // Only a packet-tunnel session can be started and stopped.
    virtual bool isPacketTunnelSession() const = 0;
    virtual std::optional<VpnError> startTunnel() = 0;
    virtual void stopTunnel() = 0;
    // The error the last disconnect ended with, if the system knows one; answered later, on the GUI thread.
    virtual void fetchLastDisconnectError(std::function<void(std::optional<VpnError>)> answer) = 0;

Q_SIGNALS:
    void statusChanged();
};

// A scriptable connection. Tests set every status by hand; with autoAdvance (the Linux stand-in for the packet
// tunnel, which carries no traffic) a start moves through connecting to connected and a stop through
// disconnecting to disconnected, one step per turn of the event loop.
class FakeTunnelConnection final : public TunnelConnection {
public:
    explicit FakeTunnelConnection(bool autoAdvance = false)
        : autoAdvance_(autoAdvance) {}

    TunnelStatus status() const override { return status_; }
    bool isPacketTunnelSession() const override { return packetTunnelSession; }
    std::optional<VpnError> startTunnel() override;
    void stopTunnel() override;
    void fetchLastDisconnectError(std::function<void(std::optional<VpnError>)> answer) override;

    // Changes the status and tells the observers.
    void setStatus(TunnelStatus status);

    bool packetTunnelSession = true;
    std::optional<VpnError> startError;
    std::optional<VpnError> lastDisconnectError;
    int startCalls = 0;
    int stopCalls = 0;

private:
    void advanceLater(TunnelStatus next, TunnelStatus then);

    bool autoAdvance_;
    TunnelStatus status_ = TunnelStatus::disconnected;
};

} // namespace host
