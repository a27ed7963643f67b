#pragma once

#include "async/subscription.h"
#include "state/providers.h"

class ProxyListModel;

// Keeps the list's pin badges on the pinned tags of the active profile while it keeps only its top proxies (none
// otherwise). The proxies page and the keep-tags rows show the same pins.
platform::Subscription followPinnedTags(platform::ProviderContainer& container, ProxyListModel& list);
