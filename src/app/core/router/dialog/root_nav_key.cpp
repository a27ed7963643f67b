/*
 * Provides one shared navigator handle, empty at first and kept alive, so host and callers meet on
 * the same object.
 */
#include "core/router/dialog/root_nav_key.h"

const platform::Provider<std::shared_ptr<RootNavKey>> rootNavKeyProvider{
    "rootNavKeyProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<RootNavKey> { return std::make_shared<RootNavKey>(); }};
