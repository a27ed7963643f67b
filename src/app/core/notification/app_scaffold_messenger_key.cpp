/*
 * Provides one kept-alive messenger key, so whoever shows toasts reaches the same object the host
 * attaches to.
 */
#include "core/notification/app_scaffold_messenger_key.h"

const platform::Provider<std::shared_ptr<AppScaffoldMessengerKey>> appScaffoldMessengerKeyProvider{
    "appScaffoldMessengerKeyProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<AppScaffoldMessengerKey> {
        return std::make_shared<AppScaffoldMessengerKey>();
    }};
