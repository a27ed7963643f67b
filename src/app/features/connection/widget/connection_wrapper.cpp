/*
 * Turns provider changes into detached coroutines. The constructor puts the child into a layout
 * without margins and registers three listeners, whose handles it keeps in subscriptions_. The two
 * that act check their conditions synchronously and only then start a coroutine. That coroutine
 * holds a reference to the container and none to the widget, so the container has to outlive every
 * run that is still suspended.
 */
#include "features/connection/widget/connection_wrapper.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "features/settings/data/config_options.h"
#include "features/settings/notifier/config_option/config_option_notifier.h"
#include "gen/translations.h"

#include <QVBoxLayout>

namespace {

QCoro::Task<void> showLocalProxy(platform::ProviderContainer& container) {
    auto shown = container.notifier(dialogNotifierProvider).showLocalProxy();
    co_await shown;
}

// Shows the toast before it waits for the profile, so the message precedes the reconnect. An
// absent profile is passed on as it is, which makes reconnect disconnect.
QCoro::Task<void> reconnectToApplyChanges(platform::ProviderContainer& container) {
    auto translationsTask = container.future(translationsProvider);
    const auto translations = co_await translationsTask;
    container.read(inAppNotificationControllerProvider)->showInfoToast(translations->connection().reconnectMsg());
    auto profileTask = container.future(activeProfileProvider);
    auto profile = co_await profileTask;
    auto reconnecting = container.notifier(connectionNotifierProvider).reconnect(std::move(profile));
    co_await reconnecting;
}

} // namespace

ConnectionWrapper::ConnectionWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(QStringLiteral("connectionWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);

    subscriptions_.push_back(container_.listen(
        ConfigOptions::serviceMode, [this](const std::optional<ServiceMode>& previous, const ServiceMode& next) {
            // Only a change into the proxy mode gets past this line. An empty previous value
            // compares unequal to any mode, so it counts as a change too.
            if (previous == next || next != ServiceMode::proxy)
                return;
            if (container_.read(ConfigOptions::hideLocalProxyOnPick))
                return;
            platform::startDetached(showLocalProxy(container_));
        }));

    // Listened to only to keep the offer alive.
    subscriptions_.push_back(container_.listen(deepSearchPromptProvider, [](const platform::Unit&) {}));

    // Keeps the notifier alive for the run, so it re-applies changed options. Its state is always false today, so
    // the reconnect below stays idle until the notifier asks for one.
    subscriptions_.push_back(
        container_.listen(configOptionNotifierProvider, [this](const platform::AsyncValue<bool>& state) {
            // Loading comes first, so a state that is still loading is dropped whatever value it
            // carries. The null test has to stay ahead of the dereference.
            if (state.isLoading() || state.hasError() || !state.valueOrNull() || !*state.valueOrNull())
                return;
            platform::startDetached(reconnectToApplyChanges(container_));
        }));
}
