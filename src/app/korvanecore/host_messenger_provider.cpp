/*
 * Chooses the messenger that leads to the native host's VPN controller. A bound messenger takes
 * precedence; otherwise an in-process pair is built on first use, with handlers on its host end
 * that answer as a host without a VPN. The provider looks at the binding only when its build
 * function runs, so bindHostMessenger has to be called before the provider is first read.
 */
#include "korvanecore/host_messenger_provider.h"

#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"

namespace {

// Proxy modes only: no tunnel to offer, nothing running.
platform::EncodableMap noVpnState() {
    return platform::EncodableMap{{QStringLiteral("available"), false},
                                  {QStringLiteral("status"), QStringLiteral("disconnected")},
                                  {QStringLiteral("activation"), QStringLiteral("idle")}};
}

// Not owned: nothing here deletes it, so whoever binds a messenger must keep it alive while it is
// in use.
platform::BinaryMessenger* boundMessenger = nullptr;

} // namespace

void bindHostMessenger(platform::BinaryMessenger* messenger) {
    boundMessenger = messenger;
}

platform::BinaryMessenger* boundHostMessenger() {
    return boundMessenger;
}

platform::BinaryMessenger* builtInHostMessenger() {
    // The static initialiser runs once, on the first call, so later calls return the app end of
    // the same pair.
    static platform::InProcessMessengerPair* pair = [] {
        auto* made = new platform::InProcessMessengerPair(); // lives for the run, like the host it stands for
        const platform::MethodChannel methods(made->hostEnd(), QStringLiteral("com.korvane.app/macos-vpn"));
        methods.setMethodCallHandler([](const platform::MethodCall& call, platform::MethodResultReply reply) {
            if (call.method == u"initialize" || call.method == u"status")
                reply.success(noVpnState());
            else
                reply.notImplemented();
        });
        const platform::EventChannel events(made->hostEnd(), QStringLiteral("com.korvane.app/macos-vpn-status"));
        events.setStreamHandler(
            [](const platform::EncodableValue&, platform::EventSink sink) -> std::optional<platform::MethodError> {
                sink.success(noVpnState()); // the state never changes
                return std::nullopt;
            });
        return made;
    }();
    return &pair->appEnd();
}

const platform::Provider<platform::BinaryMessenger*> hostMessengerProvider{
    "hostMessengerProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) {
        platform::BinaryMessenger* bound = boundHostMessenger();
        return bound ? bound : builtInHostMessenger();
    }};
