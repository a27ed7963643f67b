#pragma once

#include "core/preferences/preferences_notifier.h"

// The three core options the shared client follows, read by their stored keys. This is the one place that names
// them: once the core option preferences exist, these become those entries.
struct HttpProxyOptions {
    static inline const auto mixedPort = PreferencesNotifier<int>::create(
        QStringLiteral("mixed-port"), 12334, {.converters = {.validator = [](const int& port) -> std::optional<bool> {
                                                  return port >= 1 && port <= 65535;
                                              }}});
    static inline const auto localProxyAuth =
        PreferencesNotifier<bool>::create(QStringLiteral("local-proxy-auth"), false);
    static inline const auto lanSharingPassword =
        PreferencesNotifier<QString>::create(QStringLiteral("lan_sharing_password"), QString());
};
