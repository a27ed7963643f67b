#pragma once

#include "core/localization/app_locale.h"

#include <QString>
#include <QStringView>

// The display name of a language and the country code of the flag beside it, by locale tag ("pt_BR"); "Unknown"
// and the empty text for a tag of no language.
QString localeNameForTag(QStringView tag);
QString flagCountryCodeForTag(QStringView tag);

// The same for a language of the app.
QString localeName(AppLocale locale);
QString flagCountryCode(AppLocale locale);
