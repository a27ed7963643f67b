#pragma once

#include "channel/binary_messenger.h"

#include <QCoro/QCoroTask>
#include <QString>

// The status mark on the application's icon: none, error (red), ok (green).
enum class DesktopBadgeStatus { none, error, ok };

// "none", "error", "ok": the wire names.
QString name(DesktopBadgeStatus status);

// Sends the mark to the host ("setStatus" on "com.korvane.app/desktop_status" with {"status": name}) and waits for
// the reply. Every failure (no messenger, no channel, an error reply) is swallowed: a host without the channel
// simply shows no mark.
namespace DesktopStatusBadge {
inline const QString channelName = QStringLiteral("com.korvane.app/desktop_status");
QCoro::Task<void> setStatus(platform::BinaryMessenger* messenger, DesktopBadgeStatus status);
} // namespace DesktopStatusBadge
