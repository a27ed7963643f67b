#pragma once

#include "core/localization/app_locale.h"

#include <QList>
#include <QLocale>
#include <QStringView>

#include <array>

// Matching of device locales to the supported languages, and the list of supported locales.
class AppLocaleUtils {
public:
    static const AppLocaleUtils& instance();

    AppLocale baseLocale() const { return AppLocale::en; }
    const std::array<AppLocale, AppLocale::count>& locales() const { return AppLocale::values(); }

    // The language that best matches the platform's primary locale; English as the last resort.
    AppLocale findDeviceLocale() const;
    // The same for a locale tag such as "de-AT", "zh-Hant-TW" or "pt_BR.UTF-8": deprecated language and region
    // codes are replaced by their preferred values before matching.
    AppLocale findLocaleForTag(QStringView tag) const;
    // The best language for the parts; an empty part is absent.
    AppLocale parseLocaleParts(QStringView languageCode, QStringView scriptCode = {},
                               QStringView countryCode = {}) const;
    // The platform locales of all languages, in table order.
    QList<QLocale> supportedLocales() const;

private:
    AppLocaleUtils() = default;
};
