/*
 * Each call on the two channels is matched by method name, and each branch sends one reply.
 * Arguments first pass through two helpers that return none for a wrong shape, so a handler never
 * reads a value of the wrong type and decides itself what a missing one means. Both setters of the
 * status channel end in the same DesktopStatusBadge call.
 */
#include "window_channels.h"

#include "desktop_status_badge.h"

#include "channel/method_channel.h"

namespace host {

namespace {

// The text under key of a map argument, or none.
std::optional<QString> textArgument(const platform::EncodableValue& arguments, QStringView key) {
    if (!arguments.isMap())
        return std::nullopt;
    const platform::EncodableValue* value = arguments.toMap().find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toString();
}

// A text such as "true" or a number is not converted: it counts as none, like a missing key.
std::optional<bool> boolArgument(const platform::EncodableValue& arguments, QStringView key) {
    if (!arguments.isMap())
        return std::nullopt;
    const platform::EncodableValue* value = arguments.toMap().find(key);
    if (!value || !value->isBool())
        return std::nullopt;
    return value->toBool();
}

} // namespace

void serveWindowChannels(platform::BinaryMessenger& messenger, AutostartEntry autostart) {
    const platform::MethodChannel launch(messenger, QStringLiteral("launch_at_startup"));
    // The handler keeps its own copy of autostart, since the parameter is gone once this function
    // returns.
    launch.setMethodCallHandler([autostart](const platform::MethodCall& call, platform::MethodResultReply reply) {
        if (call.method == u"launchAtStartupIsEnabled") {
            reply.success(autostart.isEnabled());
        } else if (call.method == u"launchAtStartupSetEnabled") {
            // The first test asks whether a bool arrived, not whether it is true: false still
            // reaches setEnabled(false), while none skips the write and takes the success branch.
            const auto enabled = boolArgument(call.arguments, u"setEnabledValue");
            if (enabled && !autostart.setEnabled(*enabled))
                reply.error(QStringLiteral("LAUNCH_AT_STARTUP"), QStringLiteral("the autostart entry could not be changed"));
            else
                reply.success();
        } else {
            reply.notImplemented();
        }
    });

    const platform::MethodChannel status(messenger, QStringLiteral("com.korvane.app/desktop_status"));
    status.setMethodCallHandler([](const platform::MethodCall& call, platform::MethodResultReply reply) {
        if (call.method == u"setStatus") {
            DesktopStatusBadge::setStatus(textArgument(call.arguments, u"status").value_or(QStringLiteral("none")));
            reply.success();
        } else if (call.method == u"setConnected") {
            const bool connected = boolArgument(call.arguments, u"connected").value_or(false);
            DesktopStatusBadge::setStatus(connected ? QStringLiteral("ok") : QStringLiteral("none"));
            reply.success();
        } else {
            reply.notImplemented();
        }
    });
}

} // namespace host
