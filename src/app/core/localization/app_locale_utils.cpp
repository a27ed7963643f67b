/*
 * Turns a locale text into one of the app's languages in two steps: findLocaleForTag cuts the text
 * into language, script and region in a uniform spelling, and parseLocaleParts compares these with
 * the table, from the exact match to ever looser ones. The device's locale takes the same path.
 * Input that matches nothing ends at the base locale, so callers need no error case.
 */
#include "core/localization/app_locale_utils.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// Deprecated subtags and their preferred values (IANA language subtag registry).
constexpr std::pair<const char*, const char*> kDeprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
};
constexpr std::pair<const char*, const char*> kDeprecatedRegions[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// The array is taken by reference so that its length N is known to the loop. The code must already
// be in the table's case: "iw" becomes "he", but "IW" would come back unchanged, like a code that
// is not listed.
template <std::size_t N>
QString canonical(const QString& code, const std::pair<const char*, const char*> (&table)[N]) {
    for (const auto& [deprecated, preferred] : table) {
        if (code == QLatin1StringView(deprecated))
            return QString::fromLatin1(preferred);
    }
    return code;
}

// True for an empty text too, so the callers check the length as well. The bound 0x80 keeps out
// letters of other alphabets, which isLetter accepts.
bool isAlpha(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

bool isDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; });
}

} // namespace

const AppLocaleUtils& AppLocaleUtils::instance() {
    static const AppLocaleUtils utils;
    return utils;
}

AppLocale AppLocaleUtils::findDeviceLocale() const {
    const QLocale system = QLocale::system();
    const QStringList preferred = system.uiLanguages();
    // Just the first preferred language is tried; when the app lacks it, the second is not looked
    // at.
    return findLocaleForTag(preferred.isEmpty() ? system.name() : preferred.first());
}

AppLocale AppLocaleUtils::findLocaleForTag(QStringView tag) const {
    // POSIX names may carry an encoding or modifier: "de_AT.UTF-8@euro".
    QString bare = tag.toString();
    // For "de_AT.UTF-8@euro" the dot already leaves "de_AT", and the second round finds nothing to
    // cut.
    for (const QChar mark : {u'.', u'@'}) {
        if (const qsizetype cut = bare.indexOf(mark); cut >= 0)
            bare.truncate(cut);
    }
    bare.replace(u'_', u'-');
    const QStringList parts = bare.split(u'-', Qt::SkipEmptyParts);
    // Reached by an empty text, but also by "_" or ".UTF-8", which have no part left.
    if (parts.isEmpty())
        return baseLocale();
    const QString language = canonical(parts.first().toLower(), kDeprecatedLanguages);
    QString script;
    QString region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        // A script counts only before the region, and the first match of each kind wins:
        // "zh-hant-tw" gives "zh", "Hant" and "TW". Parts that fit neither shape are skipped.
        if (script.isEmpty() && region.isEmpty() && part.size() == 4 && isAlpha(part))
            script = part.first(1).toString().toUpper() + part.sliced(1).toString().toLower();
        else if (region.isEmpty() && ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part))))
            region = canonical(part.toString().toUpper(), kDeprecatedRegions);
    }
    return parseLocaleParts(language, script, region);
}

AppLocale AppLocaleUtils::parseLocaleParts(QStringView languageCode, QStringView scriptCode,
                                           QStringView countryCode) const {
    const auto& all = locales();
    // No value names a script, so only a call without one can match exactly.
    if (scriptCode.isEmpty()) {
        for (const AppLocale locale : all) {
            if (locale.languageCode() == languageCode && locale.countryCode() == countryCode)
                return locale;
        }
    }
    QList<AppLocale> candidates;
    for (const AppLocale locale : all) {
        if (locale.languageCode() == languageCode)
            candidates.append(locale);
    }
    // A language with a single value wins whatever the country: "de-AT" gives de, and "pt-PT"
    // gives ptBr.
    if (candidates.size() == 1)
        return candidates.first();
    // With the language unknown the country decides, so "gn-BR" gives ptBr. An empty country
    // equals that of the first value without one, which is English.
    if (candidates.isEmpty()) {
        for (const AppLocale locale : all) {
            if (locale.countryCode() == countryCode)
                return locale;
        }
        return baseLocale();
    }
    if (!countryCode.isEmpty()) {
        for (const AppLocale locale : candidates) {
            if (locale.countryCode() == countryCode)
                return locale;
        }
    }
    // Plain "zh" ends here and gets zhCn, which stands before zhTw in the table.
    return candidates.first();
}

QList<QLocale> AppLocaleUtils::supportedLocales() const {
    QList<QLocale> result;
    result.reserve(AppLocale::count);
    for (const AppLocale locale : locales())
        result.append(locale.platformLocale());
    return result;
}
