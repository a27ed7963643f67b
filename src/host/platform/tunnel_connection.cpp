/*
 * Plays a tunnel connection without a tunnel: start and stop count their calls and, with
 * autoAdvance_, schedule two status steps through advanceLater. Each step goes through setStatus,
 * which stores the value before emitting, so an observer that reads status() sees the new one.
 */
#include "platform/tunnel_connection.h"

#include <QPointer>
#include <QTimer>

namespace host {

std::optional<VpnError> FakeTunnelConnection::startTunnel() {
    ++startCalls;
    if (startError)
        return startError;
    // The status is still the old one when this returns; connecting comes on a later event-loop
    // turn.
    if (autoAdvance_)
        advanceLater(TunnelStatus::connecting, TunnelStatus::connected);
    return std::nullopt;
}

void FakeTunnelConnection::stopTunnel() {
    ++stopCalls;
    if (autoAdvance_ && status_ != TunnelStatus::disconnected && status_ != TunnelStatus::invalid)
        advanceLater(TunnelStatus::disconnecting, TunnelStatus::disconnected);
}

void FakeTunnelConnection::fetchLastDisconnectError(std::function<void(std::optional<VpnError>)> answer) {
    QTimer::singleShot(0, this, [this, answer = std::move(answer)] { answer(lastDisconnectError); });
}

void FakeTunnelConnection::setStatus(TunnelStatus status) {
    status_ = status;
    Q_EMIT statusChanged();
}

void FakeTunnelConnection::advanceLater(TunnelStatus next, TunnelStatus then) {
    // Both timers have this as context, so destroying the connection cancels the steps still
    // pending.
    QTimer::singleShot(0, this, [this, next, then] {
        setStatus(next);
        QTimer::singleShot(0, this, [this, then] { setStatus(then); });
    });
}

} // namespace host
