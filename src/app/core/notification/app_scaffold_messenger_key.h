#pragma once

#include "core/notification/notification_type.h"
#include "core/router/dialog/global_key.h"
#include "state/providers.h"

#include <memory>
#include <optional>

// What shows toasts: the widget layer's SnackBarHost, which puts one floating toast at a time over the bottom of
// the root window.
class ScaffoldMessenger {
public:
    virtual ~ScaffoldMessenger() = default;
    // Sends the toast on screen away (and drops any waiting), then shows this one.
    virtual void showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) = 0;
};

// The application's messenger: the App root's SnackBarHost attaches itself while it exists.
using AppScaffoldMessengerKey = GlobalKey<ScaffoldMessenger>;

extern const platform::Provider<std::shared_ptr<AppScaffoldMessengerKey>> appScaffoldMessengerKeyProvider;
