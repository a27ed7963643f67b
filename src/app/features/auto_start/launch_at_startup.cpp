/*
 * Reads and sets launch at login by calls to the host. Each request goes through call(), which
 * turns an error reply or a missing handler into an exception, so the methods below deal only with
 * a value. enable() and disable() share setEnabled(), which asks for the present state before it
 * sends a change. An exception in these coroutines reaches the caller when it awaits the task.
 */
#include "features/auto_start/launch_at_startup.h"

#include "channel/method_channel.h"
#include "features/window/desktop_channels.h"

#include <stdexcept>

namespace {

// The call's value; an error reply or no handler is thrown.
QCoro::Task<platform::EncodableValue> call(platform::BinaryMessenger* messenger, QString method,
                                           platform::EncodableValue arguments = {}) {
    // The messenger may be null: the object can still be built, and the failure comes with the
    // first call.
    if (!messenger)
        throw std::runtime_error("no host serves launch at login");
    const platform::MethodChannel channel(*messenger, ChannelLaunchAtStartup::channelName);
    auto calling = channel.invokeMethod(std::move(method), std::move(arguments));
    platform::MethodResult result = co_await calling;
    if (auto* error = std::get_if<platform::MethodError>(&result))
        throw platform::MethodErrorException(*error);
    if (std::holds_alternative<platform::NotImplemented>(result))
        throw std::runtime_error("launch at login is not implemented by the host");
    co_return std::get<platform::EncodableValue>(std::move(result));
}

} // namespace

std::shared_ptr<LaunchAtStartup> buildLaunchAtStartup(platform::Ref& ref) {
    return std::make_shared<ChannelLaunchAtStartup>(ref.read(desktopChannelsMessengerProvider));
}

QCoro::Task<bool> ChannelLaunchAtStartup::isEnabled() {
    auto asking = call(messenger_, QStringLiteral("launchAtStartupIsEnabled"));
    const platform::EncodableValue answer = co_await asking;
    // A reply of another kind is an error and does not count as false.
    if (!answer.isBool())
        throw std::runtime_error("launch at login: the host's answer is not a bool");
    co_return answer.toBool();
}

QCoro::Task<void> ChannelLaunchAtStartup::setEnabled(bool enabled) {
    auto asking = isEnabled();
    // When the state is already the wanted one, a single question is sent and no change; a failed
    // question throws before anything is set.
    if ((co_await asking) == enabled)
        co_return;
    auto setting = call(messenger_, QStringLiteral("launchAtStartupSetEnabled"),
                        platform::EncodableMap{{QStringLiteral("setEnabledValue"), enabled}});
    // The reply's value is not used; awaiting it lets an error reply throw.
    co_await setting;
}

QCoro::Task<void> ChannelLaunchAtStartup::enable() {
    auto setting = setEnabled(true);
    co_await setting;
}

QCoro::Task<void> ChannelLaunchAtStartup::disable() {
    auto setting = setEnabled(false);
    co_await setting;
}

const platform::Provider<std::shared_ptr<LaunchAtStartup>> launchAtStartupProvider{
    "launchAtStartupProvider", platform::Lifetime::keepAlive(), buildLaunchAtStartup};
