/*
 * Runs one tunnel reset at a time through the core service and publishes it as loading, then data
 * or error. A failure comes either as an exception or as an error result; both set the error state
 * before the toast is shown, and only the error result is logged here.
 */
#include "features/settings/notifier/reset_tunnel/reset_tunnel_notifier.h"

#include "core/localization/translations_provider.h"
#include "core/model/error_presenter.h"
#include "core/notification/in_app_notification_controller.h"
#include "gen/translations.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <QPointer>

QCoro::Task<void> ResetTunnelNotifier::build(platform::Ref) {
    co_return;
}

QCoro::Task<void> ResetTunnelNotifier::run() {
    // A second tap would stop the core and reset the tunnel again underneath the first.
    if (running_)
        co_return;
    running_ = true;
    QPointer<ResetTunnelNotifier> self(this);
    setState(State::loading());
    // Kept alive while the reset runs, even when nothing else reads the holder.
    const auto keepAlive = ref().keepAlive();
    std::optional<platform::Result<platform::Unit, QString>> result;
    // Carries the exception out of the handler, since C++ forbids co_await inside a catch block
    // and showing the failure awaits.
    std::optional<platform::Error> thrown;
    try {
        const auto service = requireCoreService(ref().read(korvaneCoreServiceProvider));
        result = co_await service->resetTunnel()();
    } catch (...) {
        thrown = platform::Error::current();
    }
    // The notifier can be destroyed during the await, so members are touched only past this check.
    if (!self)
        co_return;
    running_ = false;
    if (thrown) {
        setState(State::error(*thrown));
        co_await showFailure(*thrown);
        co_return;
    }
    // Nothing was thrown, so result holds a value; this tests the outcome inside it.
    if (!*result) {
        auto failure = platform::Error::of(ResetTunnelFailure(result->error()));
        loggy().warning(QStringLiteral("error resetting tunnel"), failure);
        setState(State::error(failure));
        co_await showFailure(std::move(failure));
        co_return;
    }
    setState(State::data({}));
}

QCoro::Task<void> ResetTunnelNotifier::showFailure(platform::Error error) {
    QPointer<ResetTunnelNotifier> self(this);
    const auto controller = ref().read(inAppNotificationControllerProvider);
    const auto translations = co_await ref().readFuture(translationsProvider);
    if (!self)
        co_return;
    const auto shown = ErrorPresenter(*translations).presentError(error, translations->pages().settings().resetTunnel());
    // Type "A" with message "B" shows as "A: B"; without a message the type stands alone.
    controller->showErrorToast(shown.message ? shown.type + QStringLiteral(": ") + *shown.message : shown.type);
}

const platform::AsyncNotifierProvider<ResetTunnelNotifier> resetTunnelNotifierProvider{
    "resetTunnelNotifierProvider", platform::Lifetime::autoDispose()};
