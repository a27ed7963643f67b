#pragma once

#include "core/notification/app_scaffold_messenger_key.h"
#include "core/notification/notification_type.h"
#include "state/providers.h"

#include <memory>
#include <optional>

// The one entry for toasts, usable from any code on the GUI thread. Every call returns at once; before the App root
// has attached its messenger (or after it went) it logs "failed to show notification, the app is not ready yet"
// and shows nothing.
class InAppNotificationController {
public:
    explicit InAppNotificationController(std::shared_ptr<AppScaffoldMessengerKey> messengerKey);

    void showInfoToast(const QString& message) const;
    // Only a success toast carries an action; it then stays 8 s instead of 4 s.
    void showSuccessToast(const QString& message, std::optional<ToastAction> action = std::nullopt) const;
    void showErrorToast(const QString& message) const;

private:
    void show(const QString& message, NotificationType type = NotificationType::info,
              std::optional<ToastAction> action = std::nullopt) const;

    std::shared_ptr<AppScaffoldMessengerKey> messengerKey_;
};

extern const platform::Provider<std::shared_ptr<InAppNotificationController>> inAppNotificationControllerProvider;
