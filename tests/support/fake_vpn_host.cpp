/*
 * Plays the native side of the VPN method and event channels for tests. Each method call is
 * recorded, then either held until release(), passed to a script set for that method, or answered
 * by default. One current state serves both channels: it is the usual default reply, the first
 * event a new listener receives, and what pushState() replaces and sends on.
 */
#include "fake_vpn_host.h"

namespace testsupport {

using platform::EncodableMap;
using platform::EncodableValue;

FakeVpnHost::FakeVpnHost()
    : state_(extensionState(QStringLiteral("disconnected"), QStringLiteral("idle"))) {
    const platform::MethodChannel methods(pair_.hostEnd(), QStringLiteral("com.korvane.app/macos-vpn"));
    methods.setMethodCallHandler(
        [this](const platform::MethodCall& call, platform::MethodResultReply reply) { answer(call, std::move(reply)); });
    const platform::EventChannel events(pair_.hostEnd(), QStringLiteral("com.korvane.app/macos-vpn-status"));
    events.setStreamHandler([this](const EncodableValue&, platform::EventSink sink) -> std::optional<platform::MethodError> {
        // A new listener gets the current state at once, even if it was pushed before anyone
        // listened. Only the latest sink is kept for later events.
        sink.success(state_);
        sink_ = std::move(sink);
        return std::nullopt;
    });
}

// Both handlers capture this object, so they are removed before it goes away.
FakeVpnHost::~FakeVpnHost() {
    platform::MethodChannel(pair_.hostEnd(), QStringLiteral("com.korvane.app/macos-vpn")).setMethodCallHandler({});
    platform::EventChannel(pair_.hostEnd(), QStringLiteral("com.korvane.app/macos-vpn-status")).setStreamHandler({});
}

void FakeVpnHost::answer(const platform::MethodCall& call, platform::MethodResultReply reply) {
    // Recorded first, so count() and methods() include calls that are still held.
    calls_.append(call);
    // Holding is checked before the scripts, so a held method does not run its script, not even on
    // release.
    if (holding_[call.method]) {
        held_[call.method].append(std::move(reply));
        return;
    }
    if (const auto found = scripts_.find(call.method); found != scripts_.end()) {
        found->second(call, std::move(reply));
        return;
    }
    // These two succeed without a value; any other unscripted method, known or not, returns the
    // current state.
    if (call.method == u"reset" || call.method == u"installTunnelService")
        reply.success();
    else
        reply.success(state_);
}

void FakeVpnHost::pushState(EncodableMap state) {
    // Stored even with no listener, so later replies and the next listener see it.
    state_ = std::move(state);
    if (sink_)
        sink_->success(state_);
}

// Leaves the state as it was, and is dropped when nobody listens.
void FakeVpnHost::pushError(const QString& code, const QString& message) {
    if (sink_)
        sink_->error(code, message);
}

void FakeVpnHost::hold(const QString& method) {
    holding_[method] = true;
}

void FakeVpnHost::release(const QString& method, std::optional<platform::MethodResult> answer) {
    holding_[method] = false;
    // The flag is cleared and the queue emptied before any reply goes out, so a call made in
    // response to one is answered normally and does not grow the list being walked.
    const auto replies = std::exchange(held_[method], {});
    for (const auto& reply : replies) {
        if (!answer) {
            // Uses the state at release time: hold a method, call it, push a "connected" state,
            // and the late reply says connected.
            reply.success(state_);
        } else if (const auto* value = std::get_if<EncodableValue>(&*answer)) {
            reply.success(*value);
        } else if (const auto* error = std::get_if<platform::MethodError>(&*answer)) {
            reply.error(*error);
        } else {
            reply.notImplemented();
        }
    }
}

int FakeVpnHost::held(const QString& method) const {
    const auto found = held_.find(method);
    return found == held_.end() ? 0 : static_cast<int>(found->second.size());
}

QStringList FakeVpnHost::methods() const {
    QStringList names;
    for (const auto& call : calls_)
        names << call.method;
    return names;
}

int FakeVpnHost::count(const QString& method) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const platform::MethodCall& call) { return call.method == method; }));
}

EncodableMap FakeVpnHost::extensionState(const QString& status, const QString& activation) {
    return EncodableMap{{QStringLiteral("available"), true},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("activation"), activation},
                        {QStringLiteral("proxyThroughTunnel"), false}};
}

// Differs from extensionState() in reporting the tunnelService and serviceReady keys and leaving
// out proxyThroughTunnel; activation is fixed at "idle".
EncodableMap FakeVpnHost::serviceState(const QString& status, bool serviceReady) {
    return EncodableMap{{QStringLiteral("available"), true},
                        {QStringLiteral("tunnelService"), true},
                        {QStringLiteral("serviceReady"), serviceReady},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("activation"), QStringLiteral("idle")}};
}

} // namespace testsupport
