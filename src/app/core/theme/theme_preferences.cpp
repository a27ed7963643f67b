/*
 * Loads the theme mode from the preferences and saves changes to it. Reading falls back to system
 * without writing anything, so an unusable stored value stays until a mode is next chosen.
 */
#include "core/theme/theme_preferences.h"

#include "core/preferences/shared_preferences_provider.h"
#include "core/preferences/show_then_store.h"

AppThemeMode ThemePreferences::build(platform::Ref& ref) {
    store_ = loadedPreferences(ref);
    std::optional<QString> stored;
    try {
        // A value of another kind throws; catching it here lets the theme still be built.
        stored = store_->getAs<QString>(key);
    } catch (const StoredKindError& error) {
        loggy().warning(u"theme mode is not a text, using system: " % QString::fromUtf8(error.what()));
        return AppThemeMode::system;
    }
    if (!stored)
        return AppThemeMode::system;
    if (const auto mode = enumByName<AppThemeMode>(*stored))
        return *mode;
    loggy().warning(u"unknown theme mode [" % *stored % u"], using system");
    return AppThemeMode::system;
}

QCoro::Task<void> ThemePreferences::changeThemeMode(AppThemeMode mode) {
    // Uses the store that build fetched, so build must have run first. The name written is one
    // that enumByName reads back.
    return showThenStore(this, store_, key, mode, enumName(mode));
}

const platform::NotifierProvider<ThemePreferences> themePreferencesProvider{"themePreferencesProvider",
                                                                            platform::Lifetime::keepAlive()};
