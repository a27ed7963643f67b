/*
 * Maps a toast's kind, its having an action and the window's width to a name, colour, display time
 * and margins, as plain functions without state.
 */
#include "core/notification/notification_type.h"

#include <algorithm>

QString toString(NotificationType type) {
    switch (type) {
    case NotificationType::info:
        return QStringLiteral("NotificationType.info");
    case NotificationType::error:
        return QStringLiteral("NotificationType.error");
    case NotificationType::success:
        return QStringLiteral("NotificationType.success");
    }
    return {};
}

namespace toast_layout {

int sideMargin(double windowWidth) {
    // A width of 1000 gives (1000 − 480) / 2 = 260; a width of 500 gives 10, which is raised to
    // 16. The cast drops a fraction.
    return std::max(minSideMargin, static_cast<int>((windowWidth - maxWidth) / 2));
}

int bottomMargin(bool isMobile) { return isMobile ? bottomMarginMobile : bottomMarginOther; }

std::chrono::milliseconds displayTime(bool hasAction) {
    return hasAction ? std::chrono::milliseconds(8000) : std::chrono::milliseconds(4000);
}

QColor colorOf(NotificationType type) {
    switch (type) {
    case NotificationType::info:
        return QColor(0x47, 0xAF, 0xFF);
    case NotificationType::error:
        return QColor(0xFF, 0x3A, 0x30);
    case NotificationType::success:
        return QColor(0x32, 0xBC, 0x32);
    }
    // Reached only by a value outside the enum; the colour is then invalid.
    return {};
}

} // namespace toast_layout
