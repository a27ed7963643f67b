/*
 * Builds the core service from the host messenger's interface and the clock, and sends the
 * service's error texts to the in-app toasts. Disposing the provider starts a detached coroutine
 * that holds the service while its interface shuts down, since disposal itself does not wait.
 */
#include "korvanecore/korvane_core_service_provider.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/utils/clock_provider.h"
#include "korvanecore/core_interface/core_interface_wrapper.h"
#include "korvanecore/host_messenger_provider.h"

namespace {

// Holds the service until its interface has let go of everything.
QCoro::Task<void> disposeInterface(std::shared_ptr<KorvaneCoreService> service) {
    // The by-value parameter lives in the coroutine frame, so the service outlasts this
    // suspension.
    co_await service->coreInterface().dispose();
}

} // namespace

std::shared_ptr<KorvaneCoreService> buildKorvaneCoreService(platform::Ref& ref) {
    auto& clock = *ref.read(clockProvider);
    auto service = std::make_shared<KorvaneCoreService>(ref, getCoreInterface(*ref.read(hostMessengerProvider)), clock);
    service->setErrorToast([toasts = ref.read(inAppNotificationControllerProvider)](const QString& text) {
        toasts->showErrorToast(text);
    });
    ref.onDispose([service] { platform::startDetached(disposeInterface(service)); });
    return service;
}

const platform::Provider<std::shared_ptr<KorvaneCoreService>> korvaneCoreServiceProvider{
    "korvaneCoreServiceProvider", platform::Lifetime::keepAlive(), buildKorvaneCoreService};
