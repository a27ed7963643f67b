/*
 * Defines the preferences, each tying a key in the store to a default and, where the value is not
 * stored in its own type, to the converters that translate it. The key texts are the contract with
 * files already written: under a changed key the earlier value is no longer found. One provider,
 * perAppProxyModeInUse, has no key of its own and is computed from two others.
 */
#include "core/preferences/preferences.h"

const Preferences::Entry<bool>::Provider Preferences::introCompleted =
    Entry<bool>::create(QStringLiteral("intro_completed"), false);
const Preferences::Entry<bool>::Provider Preferences::betaUpdates =
    Entry<bool>::create(QStringLiteral("beta_updates"), false);
const Preferences::Entry<bool>::Provider Preferences::silentStart =
    Entry<bool>::create(QStringLiteral("silent_start"), false);
// Some keys are spelled with hyphens and others with underscores; the spelling is part of the key,
// so making them uniform would lose stored values.
const Preferences::Entry<bool>::Provider Preferences::warpConsentGiven =
    Entry<bool>::create(QStringLiteral("warp-consent-given"), false);
const Preferences::Entry<bool>::Provider Preferences::psiphonConsentGiven =
    Entry<bool>::create(QStringLiteral("psiphon-consent-given"), false);
// Stored as "ask", "hide" or "exit", not as a number, so reordering the enum together with its
// name table keeps files readable, while renaming a value does not.
const Preferences::Entry<ActionsAtClosing, QString>::Provider Preferences::actionAtClose =
    Entry<ActionsAtClosing, QString>::create(
        QStringLiteral("action_at_close"), ActionsAtClosing::ask,
        {.converters = enumConverters<ActionsAtClosing>(QStringLiteral("ActionsAtClosing"))});
const Preferences::Entry<bool>::Provider Preferences::windowMaximized =
    Entry<bool>::create(QStringLiteral("window_maximized"), false);
// The default would be written as "868.0,668.0".
const Preferences::Entry<QSizeF, QString>::Provider Preferences::windowSize =
    Entry<QSizeF, QString>::create(QStringLiteral("window_size"), QSizeF(868, 668), {.converters = sizeConverters()});
// The stored type is optional as well, so no position is passed on as no text at all, where the
// log category uses an empty text.
const Preferences::Entry<std::optional<QPointF>, std::optional<QString>>::Provider Preferences::windowPosition =
    Entry<std::optional<QPointF>, std::optional<QString>>::create(QStringLiteral("window_position"), std::nullopt,
                                                                  {.converters = positionConverters()});
const Preferences::Entry<bool>::Provider Preferences::startedByUser =
    Entry<bool>::create(QStringLiteral("started_by_user"), false);
const Preferences::Entry<bool>::Provider Preferences::disableMemoryLimit =
    Entry<bool>::create(QStringLiteral("disable_memory_limit"), true);
const Preferences::Entry<bool>::Provider Preferences::reduceAnimations =
    Entry<bool>::create(QStringLiteral("reduce_animations"), false);
// The default equals what logLevelConverters gives for an unknown name, so a missing level and an
// unreadable one both end at warning. Change the two together to keep that.
const Preferences::Entry<LoggingLevel, QString>::Provider Preferences::logFilterLevel =
    Entry<LoggingLevel, QString>::create(QStringLiteral("log-filter-level"), LoggingLevel::warning,
                                         {.converters = logLevelConverters()});
const Preferences::Entry<std::optional<LogCategory>, QString>::Provider Preferences::logFilterCategory =
    Entry<std::optional<LogCategory>, QString>::create(QStringLiteral("log-filter-category"), std::nullopt,
                                                       {.converters = logCategoryConverters()});
const Preferences::Entry<bool>::Provider Preferences::perAppProxyEnabled =
    Entry<bool>::create(QStringLiteral("per_app_proxy_enabled"), false);
// Holds a mode even while per-app proxying is switched off; perAppProxyModeInUse takes the switch
// into account.
const Preferences::Entry<AppProxyMode, QString>::Provider Preferences::perAppProxyMode =
    Entry<AppProxyMode, QString>::create(QStringLiteral("per_app_proxy_mode"), AppProxyMode::exclude,
                                         {.converters = enumConverters<AppProxyMode>(QStringLiteral("AppProxyMode"))});
const platform::Provider<std::optional<AppProxyMode>> Preferences::perAppProxyModeInUse{
    "perAppProxyModeInUse", platform::Lifetime::keepAlive(), [](platform::Ref& ref) -> std::optional<AppProxyMode> {
        // The switch is asked first, so while it is off the answer is none and the mode is not
        // watched. Switched on with nothing stored for the mode, the answer is exclude.
        if (!ref.watch(perAppProxyEnabled))
            return std::nullopt;
        return ref.watch(perAppProxyMode);
    }};
// None is stored as the empty text. The converter appends the question mark to the type name
// itself, so "Region" is passed without one.
const Preferences::Entry<std::optional<Region>, QString>::Provider Preferences::autoAppsSelectionRegion =
    Entry<std::optional<Region>, QString>::create(
        QStringLiteral("auto_apps_selection_region"), std::nullopt,
        {.converters = optionalEnumConverters<Region>(QStringLiteral("Region"))});
const Preferences::Entry<bool>::Provider Preferences::showSleepingProxies =
    Entry<bool>::create(QStringLiteral("show_sleeping_proxies"), true);
// The default in stored form is "lastUpdate:descending", both halves under one key, so they change
// in a single write.
const Preferences::Entry<ProfilesSortOrder, QString>::Provider Preferences::profilesSort =
    Entry<ProfilesSortOrder, QString>::create(QStringLiteral("profiles_sort"),
                                              ProfilesSortOrder{ProfilesSort::lastUpdate, SortMode::descending},
                                              {.converters = profilesSortConverters()});
// A free provider, not a member of Preferences, and made with createAutoDispose where the entries
// use create.
const PreferencesNotifier<bool>::Provider disableExperimentalFeatureNoticeProvider =
    PreferencesNotifier<bool>::createAutoDispose(QStringLiteral("disable_experimental_feature_notice"), false);
// The default is an empty string, so a reader cannot tell a key that was never written from one
// holding empty text.
const Preferences::Entry<QString>::Provider Preferences::lastSeenCrashReport =
    Entry<QString>::create(QStringLiteral("last_seen_crash_report"), QString());
const Preferences::Entry<QString>::Provider Preferences::crashReportsVersion =
    Entry<QString>::create(QStringLiteral("crash_reports_version"), QString());
// The converters keep the type and only limit the range; the default of 1000 lies inside it and
// passes unchanged.
const Preferences::Entry<int>::Provider Preferences::logBufferSize =
    Entry<int>::create(QStringLiteral("log-buffer-size"), 1000, {.converters = logBufferSizeConverters()});
// The two app lists have separate keys, so switching the mode leaves both as they were. The store
// keeps string lists as a kind of their own, so no converters are needed.
const Preferences::Entry<QStringList>::Provider Preferences::includeApps =
    Entry<QStringList>::create(QStringLiteral("per_app_proxy_include_list"), QStringList());
const Preferences::Entry<QStringList>::Provider Preferences::excludeApps =
    Entry<QStringList>::create(QStringLiteral("per_app_proxy_exclude_list"), QStringList());
