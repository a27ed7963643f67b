#pragma once

#include "features/settings/data/config_options.h"

// The three core options the shared client follows: the core option entries themselves, so a change made in the
// settings reaches the client through the same provider.
struct HttpProxyOptions {
    static constexpr const auto& mixedPort = ConfigOptions::mixedPort;
    static constexpr const auto& localProxyAuth = ConfigOptions::localProxyAuth;
    static constexpr const auto& lanSharingPassword = ConfigOptions::lanSharingPassword;
};
