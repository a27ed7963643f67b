#pragma once

#include "core/preferences/preference_converters.h"
#include "core/preferences/preferences_notifier.h"

// The general preferences, each a kept-alive provider read after the start-up step "preferences".
struct Preferences {
    template <typename T, typename P = T> using Entry = PreferencesNotifier<T, P>;

    static inline const auto introCompleted = Entry<bool>::create(QStringLiteral("intro_completed"), false);
    static inline const auto betaUpdates = Entry<bool>::create(QStringLiteral("beta_updates"), false);
    static inline const auto silentStart = Entry<bool>::create(QStringLiteral("silent_start"), false);
    static inline const auto warpConsentGiven = Entry<bool>::create(QStringLiteral("warp-consent-given"), false);
    static inline const auto psiphonConsentGiven = Entry<bool>::create(QStringLiteral("psiphon-consent-given"), false);
    static inline const auto lastSeenCrashReport =
        Entry<QString>::create(QStringLiteral("last_seen_crash_report"), QString());
    static inline const auto crashReportsVersion =
        Entry<QString>::create(QStringLiteral("crash_reports_version"), QString());
    static inline const auto actionAtClose = Entry<ActionsAtClosing, QString>::create(
        QStringLiteral("action_at_close"), ActionsAtClosing::ask,
        {.converters = enumConverters<ActionsAtClosing>(QStringLiteral("ActionsAtClosing"))});
    static inline const auto windowMaximized = Entry<bool>::create(QStringLiteral("window_maximized"), false);
    static inline const auto windowSize = Entry<QSizeF, QString>::create(
        QStringLiteral("window_size"), QSizeF(868, 668), {.converters = sizeConverters()});
    static inline const auto windowPosition = Entry<std::optional<QPointF>, std::optional<QString>>::create(
        QStringLiteral("window_position"), std::nullopt, {.converters = positionConverters()});
    static inline const auto startedByUser = Entry<bool>::create(QStringLiteral("started_by_user"), false);
    static inline const auto disableMemoryLimit = Entry<bool>::create(QStringLiteral("disable_memory_limit"), true);
    static inline const auto reduceAnimations = Entry<bool>::create(QStringLiteral("reduce_animations"), false);
    static inline const auto logFilterLevel = Entry<LoggingLevel, QString>::create(
        QStringLiteral("log-filter-level"), LoggingLevel::warning, {.converters = logLevelConverters()});
    static inline const auto logFilterCategory = Entry<std::optional<LogCategory>, QString>::create(
        QStringLiteral("log-filter-category"), std::nullopt, {.converters = logCategoryConverters()});
    static inline const auto logBufferSize =
        Entry<int>::create(QStringLiteral("log-buffer-size"), 1000, {.converters = logBufferSizeConverters()});
    static inline const auto perAppProxyEnabled = Entry<bool>::create(QStringLiteral("per_app_proxy_enabled"), false);
    static inline const auto perAppProxyMode = Entry<AppProxyMode, QString>::create(
        QStringLiteral("per_app_proxy_mode"), AppProxyMode::exclude,
        {.converters = enumConverters<AppProxyMode>(QStringLiteral("AppProxyMode"))});
    // The mode while per-application routing is on, otherwise none.
    static inline const platform::Provider<std::optional<AppProxyMode>> perAppProxyModeInUse{
        "perAppProxyModeInUse", platform::Lifetime::keepAlive(), [](platform::Ref& ref) -> std::optional<AppProxyMode> {
            if (!ref.watch(perAppProxyEnabled))
                return std::nullopt;
            return ref.watch(perAppProxyMode);
        }};
    static inline const auto includeApps =
        Entry<QStringList>::create(QStringLiteral("per_app_proxy_include_list"), QStringList());
    static inline const auto excludeApps =
        Entry<QStringList>::create(QStringLiteral("per_app_proxy_exclude_list"), QStringList());
    static inline const auto autoAppsSelectionRegion = Entry<std::optional<Region>, QString>::create(
        QStringLiteral("auto_apps_selection_region"), std::nullopt,
        {.converters = optionalEnumConverters<Region>(QStringLiteral("Region"))});
    static inline const auto showSleepingProxies = Entry<bool>::create(QStringLiteral("show_sleeping_proxies"), true);
    static inline const auto profilesSort = Entry<ProfilesSortOrder, QString>::create(
        QStringLiteral("profiles_sort"), ProfilesSortOrder{ProfilesSort::lastUpdate, SortMode::descending},
        {.converters = profilesSortConverters()});
};

// Disposed when its last listener leaves.
inline const auto disableExperimentalFeatureNoticeProvider =
    PreferencesNotifier<bool>::createAutoDispose(QStringLiteral("disable_experimental_feature_notice"), false);
