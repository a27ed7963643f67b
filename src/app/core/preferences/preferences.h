/*
 * Declares the general settings as typed providers, so that callers name a setting instead of its
 * key. An entry pairs the type the program works with and the type the store keeps, and values
 * pass between the two on each read and write. One member, perAppProxyModeInUse, is a plain
 * provider rather than an entry: it follows from the per-application settings and is changed
 * through them.
 */
#pragma once

#include "core/preferences/preference_converters.h"
#include "core/preferences/preferences_notifier.h"

// The general preferences, each a kept-alive provider read after the start-up step "preferences".
struct Preferences {
    // P is the stored type. Where it differs from T and does not convert by itself,
    // PreferencesEntry needs mapFrom and mapTo; without them a stored value reads as the default
    // and a write answers false.
    template <typename T, typename P = T> using Entry = PreferencesNotifier<T, P>;

    static const Entry<bool>::Provider introCompleted;
    static const Entry<bool>::Provider betaUpdates;
    static const Entry<bool>::Provider silentStart;
    static const Entry<bool>::Provider warpConsentGiven;
    static const Entry<bool>::Provider psiphonConsentGiven;
    static const Entry<QString>::Provider lastSeenCrashReport;
    static const Entry<QString>::Provider crashReportsVersion;
    static const Entry<ActionsAtClosing, QString>::Provider actionAtClose;
    static const Entry<bool>::Provider windowMaximized;
    static const Entry<QSizeF, QString>::Provider windowSize;
    static const Entry<std::optional<QPointF>, std::optional<QString>>::Provider windowPosition;
    static const Entry<bool>::Provider startedByUser;
    static const Entry<bool>::Provider disableMemoryLimit;
    static const Entry<bool>::Provider reduceAnimations;
    static const Entry<LoggingLevel, QString>::Provider logFilterLevel;
    // No category is a valid value here, yet the stored type is plain text, so the conversion
    // needs a text that stands for none.
    static const Entry<std::optional<LogCategory>, QString>::Provider logFilterCategory;
    static const Entry<int>::Provider logBufferSize;
    static const Entry<bool>::Provider perAppProxyEnabled;
    static const Entry<AppProxyMode, QString>::Provider perAppProxyMode;
    // The mode while per-application routing is on, otherwise none.
    static const platform::Provider<std::optional<AppProxyMode>> perAppProxyModeInUse;
    static const Entry<QStringList>::Provider includeApps;
    static const Entry<QStringList>::Provider excludeApps;
    static const Entry<std::optional<Region>, QString>::Provider autoAppsSelectionRegion;
    static const Entry<bool>::Provider showSleepingProxies;
    static const Entry<ProfilesSortOrder, QString>::Provider profilesSort;
};

// Disposed when its last listener leaves.
extern const PreferencesNotifier<bool>::Provider disableExperimentalFeatureNoticeProvider;
