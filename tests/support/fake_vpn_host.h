#pragma once

#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace testsupport {

// A scriptable stand-in for the host's VPN controller: answers "com.korvane.app/macos-vpn" and serves the event
// channel "com.korvane.app/macos-vpn-status" on the host end of an in-process messenger pair; the app end goes to
// the interface under test.
//
// By default every method answers the current state map (with "reset" and "installTunnelService" answering null);
// a script for a method replaces that. Each call is recorded.
class FakeVpnHost {
public:
    using Script = std::function<void(const platform::MethodCall& call, platform::MethodResultReply reply)>;

    FakeVpnHost();
    ~FakeVpnHost();

    platform::BinaryMessenger& appEnd() { return pair_.appEnd(); }

    // The state map answered and sent on listen.
    const platform::EncodableMap& state() const { return state_; }
    // Replaces the state map without telling the listener.
    void setState(platform::EncodableMap state) { state_ = std::move(state); }
    // Replaces the state map and sends it on the event channel.
    void pushState(platform::EncodableMap state);
    // Sends an error on the event channel.
    void pushError(const QString& code, const QString& message);

    void script(const QString& method, Script script) { scripts_[method] = std::move(script); }
    // Holds the next calls of `method` unanswered until release(method, ...) is called.
    void hold(const QString& method);
    // Answers the held calls of `method`: with the state map when `answer` is empty.
    void release(const QString& method, std::optional<platform::MethodResult> answer = std::nullopt);
    int held(const QString& method) const;

    const QList<platform::MethodCall>& calls() const { return calls_; }
    QStringList methods() const;
    int count(const QString& method) const;
    bool listening() const { return sink_.has_value() && sink_->isActive(); }

    // State maps of the two host kinds.
    static platform::EncodableMap extensionState(const QString& status, const QString& activation = "activated");
    static platform::EncodableMap serviceState(const QString& status, bool serviceReady = true);

private:
    void answer(const platform::MethodCall& call, platform::MethodResultReply reply);

    platform::InProcessMessengerPair pair_;
    platform::EncodableMap state_;
    std::map<QString, Script> scripts_;
    std::map<QString, QList<platform::MethodResultReply>> held_;
    std::map<QString, bool> holding_;
    QList<platform::MethodCall> calls_;
    std::optional<platform::EventSink> sink_;
};

} // namespace testsupport
