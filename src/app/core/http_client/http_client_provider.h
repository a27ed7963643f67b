#pragma once

#include "core/http_client/app_http_client.h"
#include "state/providers.h"

#include <memory>

// The shared client: 15 s time-outs, the application's user agent, and the local proxy's port and secret as the
// core options set them (read after the start-up steps "app info" and "preferences").
std::shared_ptr<AppHttpClient> buildSharedHttpClient(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;
