/*
 * Keeps the codes of the languages in one table indexed by the enum value and derives the text
 * forms from a language's row. The tag joins language and country, and the module name and the
 * platform locale are built from that tag. The way back, from a name to a value, is a search
 * through the values in enum order.
 */
#include "core/localization/app_locale.h"

#include <utility>

namespace {

struct LocaleCodes {
    const char* name;
    const char* language;
    const char* country; // empty when none
};

// The rows must stand in the order of the enum, because codesOf uses the value as the index;
// swapped rows would give two languages each other's codes.
constexpr std::array<LocaleCodes, AppLocale::count> kCodes{{
    {"en", "en", ""}, {"am", "am", ""}, {"ar", "ar", ""}, {"az", "az", ""}, {"be", "be", ""},
    {"bn", "bn", ""}, {"de", "de", ""}, {"es", "es", ""}, {"fa", "fa", ""}, {"fr", "fr", ""},
    {"hi", "hi", ""}, {"hy", "hy", ""}, {"id", "id", ""}, {"it", "it", ""}, {"kk", "kk", ""},
    {"ko", "ko", ""}, {"ky", "ky", ""}, {"my", "my", ""}, {"nl", "nl", ""}, {"ps", "ps", ""},
    {"ptBr", "pt", "BR"}, {"ru", "ru", ""}, {"tg", "tg", ""}, {"tk", "tk", ""}, {"tr", "tr", ""},
    {"uk", "uk", ""}, {"ur", "ur", ""}, {"uz", "uz", ""}, {"zhCn", "zh", "CN"}, {"zhTw", "zh", "TW"},
}};

const LocaleCodes& codesOf(AppLocale locale) { return kCodes[static_cast<std::size_t>(AppLocale::Value(locale))]; }

} // namespace

QString AppLocale::name() const { return QString::fromLatin1(codesOf(*this).name); }

QString AppLocale::languageCode() const { return QString::fromLatin1(codesOf(*this).language); }

QString AppLocale::scriptCode() const { return {}; }

QString AppLocale::countryCode() const { return QString::fromLatin1(codesOf(*this).country); }

QString AppLocale::tag() const {
    const QString country = countryCode();
    return country.isEmpty() ? languageCode() : languageCode() % u'_' % country;
}

QString AppLocale::moduleName() const { return u"translations_" % tag(); }

QString AppLocale::toString() const { return u"AppLocale." % name(); }

QLocale AppLocale::platformLocale() const { return QLocale(tag()); }

const std::array<AppLocale, AppLocale::count>& AppLocale::values() {
    // AppLocale has no default constructor, so the array cannot be made first and filled later;
    // the indexes 0 to count - 1 are expanded into its elements instead. Being static, it outlives
    // the returned reference.
    static constexpr auto all = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<AppLocale, count>{AppLocale(static_cast<Value>(I))...};
    }(std::make_index_sequence<count>());
    return all;
}

std::optional<AppLocale> AppLocale::fromName(QStringView name) {
    for (const AppLocale locale : values()) {
        // The match is exact and case-sensitive: "ptBr" is found, "pt_BR" is not.
        if (name == QLatin1StringView(codesOf(locale).name))
            return locale;
    }
    return std::nullopt;
}
