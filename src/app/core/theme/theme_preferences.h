#pragma once

#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"
#include "core/theme/app_theme_mode.h"
#include "state/providers.h"

// The chosen theme mode, read from and written to "theme_mode".
class ThemePreferences : public platform::Notifier<AppThemeMode>, private AppLogger {
public:
    static inline const QString key = QStringLiteral("theme_mode");

    ThemePreferences()
        : AppLogger(QStringLiteral("ThemePreferences")) {}

    // Absent gives system; a name of no mode gives system too, with a warning.
    AppThemeMode build(platform::Ref& ref) override;

    // Shows the mode at once and stores it; when the store refuses, the previous mode comes back and the error
    // (StoreWriteError, or what the store threw) reaches the caller.
    QCoro::Task<void> changeThemeMode(AppThemeMode mode);

private:
    std::shared_ptr<KeyValueStore> store_;
};

extern const platform::NotifierProvider<ThemePreferences> themePreferencesProvider;
