#include "features/system_tray/desktop_status_badge.h"

#include "channel/method_channel.h"

QString name(DesktopBadgeStatus status) {
    switch (status) {
    case DesktopBadgeStatus::error:
        return QStringLiteral("error");
    case DesktopBadgeStatus::ok:
        return QStringLiteral("ok");
    case DesktopBadgeStatus::none:
        break;
    }
    return QStringLiteral("none");
}

namespace DesktopStatusBadge {

QCoro::Task<void> setStatus(platform::BinaryMessenger* messenger, DesktopBadgeStatus status) {
    if (!messenger)
        co_return;
    try {
        const platform::MethodChannel channel(*messenger, channelName);
        // Not awaited: the mark is decoration, and a reply the host still owes when it goes must not keep a
        // suspended frame alive.
        channel.invokeMethod(QStringLiteral("setStatus"),
                             platform::EncodableMap{{QStringLiteral("status"), name(status)}},
                             [](const auto&) {});
    } catch (...) {
        // The mark is decoration: whatever went wrong, the tray goes on.
    }
}

} // namespace DesktopStatusBadge
