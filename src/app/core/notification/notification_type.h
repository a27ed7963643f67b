#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <functional>

// The toast kinds, in this order.
enum class NotificationType { info, error, success };

// "NotificationType." and the value's name.
QString toString(NotificationType type);

// A toast's action button: its label and what a click does.
struct ToastAction {
    QString label;
    std::function<void()> onPressed;
};

// How a toast looks and how long it stays, derived from the window and the toast.
namespace toast_layout {
inline constexpr int maxWidth = 480;
inline constexpr int minSideMargin = 16;
inline constexpr int bottomMarginMobile = 92;
inline constexpr int bottomMarginOther = 16;
inline constexpr int maxLines = 6;

// (windowWidth − 480) / 2, at least 16.
int sideMargin(double windowWidth);
// 92 on mobile widths, else 16.
int bottomMargin(bool isMobile);
// 8 s with an action, else 4 s.
std::chrono::milliseconds displayTime(bool hasAction);
// #47AFFF info, #FF3A30 error, #32BC32 success.
QColor colorOf(NotificationType type);
} // namespace toast_layout
