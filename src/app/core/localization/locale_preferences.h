#pragma once

#include "core/localization/app_locale.h"
#include "core/logger/logger.h"
#include "core/preferences/key_value_store.h"
#include "state/providers.h"

// The interface language, read from and written to "locale" (the AppLocale's name).
class LocalePreferences : public platform::Notifier<AppLocale>, private AppLogger {
public:
    static inline const QString key = QStringLiteral("locale");

    LocalePreferences()
        : AppLogger(QStringLiteral("LocalePreferences")) {}

    // Absent: the language matching the device's; "zh" (kept by earlier versions): zhCn; a name of no language:
    // English, with an error line, the stored text left as it is.
    AppLocale build(platform::Ref& ref) override;

    // Shows the language at once and stores it; when the store refuses, the previous language comes back and the
    // error reaches the caller.
    QCoro::Task<void> changeLocale(AppLocale locale);

private:
    std::shared_ptr<KeyValueStore> store_;
};

extern const platform::NotifierProvider<LocalePreferences> localePreferencesProvider;
