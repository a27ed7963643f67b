#pragma once

#include "async/error.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Translations;

// Toasts with texts of the current language for the exports and imports of notifiers (options, route rules).
namespace reported_task {

enum class Toast { info, success, error };
using ToastText = std::function<QString(const Translations&)>;
// A success toast's action in the texts of the moment (an undo, say); none: a toast without one.
using ToastActionOf = std::function<std::optional<ToastAction>(const Translations&)>;

inline void show(const InAppNotificationController& controller, Toast kind, const QString& message,
                 std::optional<ToastAction> action) {
    switch (kind) {
    case Toast::info:
        controller.showInfoToast(message);
        break;
    case Toast::success:
        controller.showSuccessToast(message, std::move(action));
        break;
    case Toast::error:
        controller.showErrorToast(message);
        break;
    }
}

// Waits for the texts, then shows the toast (a success toast with its action); nothing once the owner is gone.
template <typename Owner>
QCoro::Task<void> toast(Owner* owner, Toast kind, ToastText text, ToastActionOf action = {}) {
    QPointer<Owner> self(owner);
    auto loading = owner->ref().readFuture(translationsProvider);
    const auto translations = co_await loading;
    if (!self)
        co_return;
    show(*self->ref().read(inAppNotificationControllerProvider), kind, text(*translations),
         action ? action(*translations) : std::nullopt);
}

// The same at once, for work that awaits nothing: in the texts loaded now (every screen is built after they are),
// none before.
template <typename Owner>
void toastNow(Owner* owner, Toast kind, ToastText text, ToastActionOf action = {}) {
    const auto loaded = owner->ref().read(translationsProvider);
    const auto* translations = loaded.valueOrNull();
    if (!translations || !*translations)
        return;
    show(*owner->ref().read(inAppNotificationControllerProvider), kind, text(**translations),
         action ? action(**translations) : std::nullopt);
}

// Runs one export or import: the success toast (with successAction's action) when it answers true; a throw goes to
// logWarning (with warning) and shows the failure toast. A dialog or clipboard that gives nothing answers false
// without either.
template <typename Owner>
QCoro::Task<bool> run(Owner* owner, std::function<QCoro::Task<bool>()> work,
                      std::function<void(const QString&, const platform::Error&)> logWarning, QString warning,
                      ToastText success, ToastText failure, ToastActionOf successAction = {}) {
    QPointer<Owner> self(owner);
    std::optional<platform::Error> error;
    try {
        auto working = work();
        const bool done = co_await working;
        if (!self || !done)
            co_return false;
        co_await toast(self.data(), Toast::success, success, std::move(successAction));
        co_return true;
    } catch (...) {
        error = platform::Error::current();
    }
    if (!self)
        co_return false;
    logWarning(warning, *error);
    co_await toast(self.data(), Toast::error, failure);
    co_return false;
}

} // namespace reported_task
