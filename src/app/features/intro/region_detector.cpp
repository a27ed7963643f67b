/*
 * Works out a country code from a UTC offset, time zone names and a locale name, and ties regions
 * to interface languages. detectCountryHere only gathers these inputs from the system and passes
 * them to detectCountry, which settles two offsets first, then tries zone names, then the locale.
 * The locale may only choose among countries that fit the offset, and US is the answer when
 * nothing fits. regionLocaleOf turns that code into a region and language, with US ending up as
 * other and English. The only state is constant lookup tables.
 */
#include "features/intro/region_detector.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>

namespace {

using namespace Qt::StringLiterals;

// Expects the last part of a zone id in lower case with underscores for spaces, exactly as the
// keys are spelled: sao_paulo gives BR, while "sao paulo" finds nothing.
std::optional<QString> fromCityName(const QString& city) {
    static const QHash<QString, QString> cities = [] {
        QHash<QString, QString> map;
        const auto add = [&map](const QString& code, std::initializer_list<const char*> names) {
            for (const char* name : names)
                map.insert(QString::fromLatin1(name), code);
        };
        add(u"IR"_s, {"tehran"});
        add(u"AF"_s, {"kabul"});
        add(u"TR"_s, {"istanbul"});
        add(u"CN"_s, {"shanghai", "chongqing", "urumqi", "harbin"});
        add(u"RU"_s, {"moscow", "kaliningrad", "samara", "yekaterinburg", "omsk", "novosibirsk", "barnaul", "tomsk",
                      "krasnoyarsk", "irkutsk", "chita", "yakutsk", "vladivostok", "magadan", "sakhalin", "kamchatka",
                      "anadyr", "volgograd", "saratov", "astrakhan"});
        add(u"BR"_s, {"sao_paulo", "fortaleza", "recife", "manaus", "belem", "cuiaba", "bahia", "rio_branco",
                      "noronha", "porto_velho", "campo_grande"});
        return map;
    }();
    const auto found = cities.constFind(city);
    if (found == cities.cend())
        return std::nullopt;
    return *found;
}

bool containsAny(const QString& name, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (name.contains(QLatin1String(word)))
            return true;
    return false;
}

bool equalsAny(const QString& name, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (name == QLatin1String(word))
            return true;
    return false;
}

// Short abbreviations must equal the whole name, since a few letters could turn up inside an
// unrelated word. The longer words may stand anywhere, so "russia time zone 3" matches too.
bool matchesRussiaTz(const QString& name) {
    return containsAny(name, {"russia", "moscow"}) ||
           equalsAny(name, {"msk", "yekt", "omst", "krat", "irkt", "yakt", "vlat", "magt", "pett", "sakt", "sret"}) ||
           containsAny(name, {"ekaterinburg", "kaliningrad", "yakutsk", "vladivostok", "magadan", "sakhalin",
                              "kamchatka", "astrakhan", "saratov", "volgograd", "altai", "tomsk", "transbaikal",
                              "n. central asia", "north asia"});
}

bool matchesBrazilTz(const QString& name) {
    return equalsAny(name, {"brt", "brst"}) || containsAny(name, {"brazil", "brasilia"}) ||
           containsAny(name, {"e. south america", "central brazilian", "tocantins", "bahia"});
}

// The name must already be lower case. A city missing from the table is no failure, because the
// whole name is still tested: "brazil/east" finds no city "east" but then matches "brazil" and
// gives BR.
std::optional<QString> fromTzName(const QString& name, int offset) {
    if (const int slash = name.lastIndexOf(u'/'); slash >= 0) {
        QString city = name.mid(slash + 1);
        city.replace(u' ', u'_');
        if (auto code = fromCityName(city))
            return code;
    }
    if (equalsAny(name, {"irst", "irdt"}) || name.contains(u"iran"_s))
        return u"IR"_s;
    if (name == u"aft"_s || name.contains(u"afghanistan"_s))
        return u"AF"_s;
    if (name == u"trt"_s || containsAny(name, {"turkey", "istanbul"}))
        return u"TR"_s;
    // "cst" also abbreviates North American Central Time, so it counts as China only at 480
    // minutes, which is UTC+8.
    if (containsAny(name, {"china", "beijing"}) || (name == u"cst"_s && offset == 480))
        return u"CN"_s;
    if (matchesRussiaTz(name))
        return u"RU"_s;
    if (matchesBrazilTz(name))
        return u"BR"_s;
    return std::nullopt;
}

// Countries may share an offset: 180 gives TR and RU, 480 gives CN and RU, and 0 gives an empty
// list. IR and AF are absent because detectCountry settles their offsets before it gets here.
QStringList candidatesForOffset(int offset) {
    QStringList candidates;
    if (offset == 180)
        candidates << u"TR"_s;
    if (offset == 480)
        candidates << u"CN"_s;
    static constexpr std::array russia{120, 180, 240, 300, 360, 420, 480, 540, 600, 660, 720};
    if (std::find(russia.begin(), russia.end(), offset) != russia.end())
        candidates << u"RU"_s;
    if (offset == -120 || offset == -180 || offset == -240 || offset == -300)
        candidates << u"BR"_s;
    return candidates;
}

// The locale's country outranks its language. With tr_DE at 180 minutes, DE is not a candidate,
// but the language tr points to TR, which is. With en_US at 180 neither fits, so the result is US.
QString resolveByLocale(const QStringList& candidates, const LocaleParts& locale) {
    if (locale.country && candidates.contains(*locale.country))
        return *locale.country;
    static const QHash<QString, QString> byLanguage{{u"fa"_s, u"IR"_s}, {u"ps"_s, u"AF"_s}, {u"tr"_s, u"TR"_s},
                                                     {u"zh"_s, u"CN"_s}, {u"ru"_s, u"RU"_s}, {u"pt"_s, u"BR"_s}};
    if (const auto code = byLanguage.constFind(locale.language);
        code != byLanguage.cend() && candidates.contains(*code))
        return *code;
    return u"US"_s;
}

} // namespace

LocaleParts parseLocale(const QString& localeName) {
    static const QRegularExpression separators(QStringLiteral("[_.-]"));
    const QStringList parts = localeName.split(separators);
    LocaleParts result;
    // An empty name, or one that starts with a separator, keeps the defaults: en and no country.
    if (parts.isEmpty() || parts.first().isEmpty())
        return result;
    result.language = parts.first().toLower();
    // Only a two-character part counts as the country, which skips script names and encodings:
    // "sr_Latn_RS.UTF-8" gives RS.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2) {
            result.country = parts[i].toUpper();
            break;
        }
    return result;
}

QString detectCountry(int offsetMinutes, const QStringList& zoneNames, const QString& localeName) {
    if (offsetMinutes == 210)
        return u"IR"_s;
    // 270 minutes is both Afghanistan's time and Iran's daylight time, so the locale's country
    // decides. A locale without a country gives AF.
    if (offsetMinutes == 270)
        return parseLocale(localeName).country == u"IR"_s ? u"IR"_s : u"AF"_s;
    for (const QString& zone : zoneNames)
        if (auto code = fromTzName(zone.trimmed().toLower(), offsetMinutes))
            return *code;
    const QStringList candidates = candidatesForOffset(offsetMinutes);
    if (candidates.isEmpty())
        return u"US"_s;
    return resolveByLocale(candidates, parseLocale(localeName));
}

QString detectCountryHere() {
    // One moment serves both the offset and the abbreviation, so the two agree on daylight time.
    // offsetFromUtc counts seconds, hence the division by 60 below.
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QStringList names{QString::fromUtf8(QTimeZone::systemTimeZoneId()),
                            zone.abbreviation(now)};
    return detectCountry(now.offsetFromUtc() / 60, names, QLocale::system().name());
}

RegionLocale regionLocaleOf(const QString& countryCode) {
    const QString code = countryCode.toUpper();
    if (code == u"IR"_s)
        return {Region::ir, AppLocale::fa};
    if (code == u"CN"_s)
        return {Region::cn, AppLocale::zhCn};
    if (code == u"RU"_s)
        return {Region::ru, AppLocale::ru};
    if (code == u"AF"_s)
        return {Region::af, AppLocale::fa};
    if (code == u"BR"_s)
        return {Region::br, AppLocale::ptBr};
    if (code == u"TR"_s)
        return {Region::tr, AppLocale::tr};
    return {Region::other, AppLocale::en};
}

// fa serves two regions, so an Afghan user who picks it stays in af, while a user in cn moves to
// ir.
std::optional<Region> regionForLocale(AppLocale locale, Region current) {
    switch (locale) {
    case AppLocale::fa:
        return current == Region::af ? Region::af : Region::ir;
    case AppLocale::ps:
        return Region::af;
    case AppLocale::zhCn:
        return Region::cn;
    case AppLocale::ru:
        return Region::ru;
    case AppLocale::id:
        return Region::id;
    case AppLocale::tr:
        return Region::tr;
    case AppLocale::ptBr:
        return Region::br;
    default:
        return std::nullopt;
    }
}
