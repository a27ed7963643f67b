/*
 * Restores the interface language from the preferences store, or from the device when nothing is
 * stored, and hands a change to showThenStore. Both use the same key and the store that build puts
 * in store_, so build has to run before changeLocale.
 */
#include "core/localization/locale_preferences.h"

#include "core/localization/app_locale_utils.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/preferences/show_then_store.h"

namespace {

class UnknownLocaleError : public std::invalid_argument {
public:
    explicit UnknownLocaleError(const QString& name)
        : std::invalid_argument("no language is named [" + name.toStdString() + "]") {}
};

} // namespace

AppLocale LocalePreferences::build(platform::Ref& ref) {
    store_ = loadedPreferences(ref);
    std::optional<QString> stored;
    try {
        stored = store_->getAs<QString>(key);
    } catch (const StoredKindError&) {
        // An empty text, not an absent one: the value then takes the path of an unknown name, to
        // an error line and English, instead of the device's language.
        stored = QString();
    }
    if (!stored)
        return AppLocaleUtils::instance().findDeviceLocale();
    // Must come before fromName, which knows "zhCn" and "zhTw" but no "zh".
    if (*stored == u"zh")
        return AppLocale::zhCn;
    if (const auto locale = AppLocale::fromName(*stored))
        return *locale;
    const auto error = platform::Error::of(UnknownLocaleError(*stored));
    loggy().error(u"error setting locale: [" % *stored % u']', error, error.stackTrace);
    return AppLocale::en;
}

QCoro::Task<void> LocalePreferences::changeLocale(AppLocale locale) {
    return showThenStore(this, store_, key, locale, locale.name());
}

const platform::NotifierProvider<LocalePreferences> localePreferencesProvider{"localePreferencesProvider",
                                                                              platform::Lifetime::keepAlive()};
