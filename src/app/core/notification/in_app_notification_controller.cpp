/*
 * Sends the info, success and error calls down one private path, which hands the toast to the
 * messenger attached at that moment, or logs a warning and drops it when there is none.
 */
#include "core/notification/in_app_notification_controller.h"

#include "core/logger/logger.h"

InAppNotificationController::InAppNotificationController(std::shared_ptr<AppScaffoldMessengerKey> messengerKey)
    : messengerKey_(std::move(messengerKey)) {}

void InAppNotificationController::showInfoToast(const QString& message) const { show(message); }

void InAppNotificationController::showSuccessToast(const QString& message, std::optional<ToastAction> action) const {
    show(message, NotificationType::success, std::move(action));
}

void InAppNotificationController::showErrorToast(const QString& message) const {
    show(message, NotificationType::error);
}

void InAppNotificationController::show(const QString& message, NotificationType type,
                                       std::optional<ToastAction> action) const {
    // Looked up afresh on each call and never kept, because SnackBarHost attaches itself in its
    // constructor and detaches in its destructor. A null key counts as no messenger.
    ScaffoldMessenger* messenger = messengerKey_ ? messengerKey_->currentState() : nullptr;
    if (!messenger) {
        appLogger(QStringLiteral("InAppNotificationController"))
            .warning(QStringLiteral("failed to show notification, the app is not ready yet"));
        return;
    }
    messenger->showAppSnackBar(message, std::move(action), type);
}

const platform::Provider<std::shared_ptr<InAppNotificationController>> inAppNotificationControllerProvider{
    "inAppNotificationControllerProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) -> std::shared_ptr<InAppNotificationController> {
        // SnackBarHost reads its key from the same provider, which is how a toast shown here
        // reaches the host without either knowing the other.
        return std::make_shared<InAppNotificationController>(ref.watch(appScaffoldMessengerKeyProvider));
    }};
