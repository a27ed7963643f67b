/*
 * Turns the published list of free subscriptions from JSON into values and back, and derives from
 * an entry what the client shows and stores. parse applies the size and depth limits and hands the
 * tree to fromJson, which walks it through the small readers below; each takes a path text that
 * grows on the way down, so an error names the exact spot. The first wrong value throws, so a
 * caller gets the whole list or nothing. Afterwards needs is the one test that both badges and
 * userOverride rest on.
 */
#include "features/profile/model/free_profile.h"

#include "core/utils/json_reading.h"

#include <string>

using Json = nlohmann::ordered_json;

// Helpers of the document's reader, in a namespace of their own: the unity build merges this file with others.
namespace free_profiles {
namespace {

const QString persian = QStringLiteral("fa");

[[noreturn]] void refuse(const std::string& reason) {
    throw FreeProfilesFormatError(reason);
}

// The result refers into the given object, so the document must outlive it. A key holding null
// counts as present and is left to the type check that follows.
const Json& required(const Json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end())
        refuse(where + ": \"" + key + "\" is missing");
    return *found;
}

QString stringOf(const Json& value, const std::string& where) {
    // Checked first because get would otherwise throw the JSON library's own exception instead of
    // FreeProfilesFormatError.
    if (!value.is_string())
        refuse(where + " is not a string");
    return QString::fromStdString(value.get<std::string>());
}

QStringList stringsOf(const Json& value, const std::string& where) {
    // size() is 0 for a JSON null, so without this check a null would pass as an empty list.
    if (!value.is_array())
        refuse(where + " is not an array");
    QStringList strings;
    strings.reserve(static_cast<qsizetype>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
        strings.append(stringOf(value[i], where + "[" + std::to_string(i) + "]"));
    return strings;
}

const Json& objectOf(const Json& value, const std::string& where) {
    // find on a non-object finds nothing, so without this check a wrong type would be reported as
    // a missing key.
    if (!value.is_object())
        refuse(where + " is not an object");
    return value;
}

StringByLocale textOf(const Json& value, const std::string& where) {
    const Json& object = objectOf(value, where);
    return {stringOf(required(object, "en", where), where + ".en"),
            stringOf(required(object, "fa", where), where + ".fa")};
}

ListOfStringByLocale textsOf(const Json& value, const std::string& where) {
    const Json& object = objectOf(value, where);
    return {stringsOf(required(object, "en", where), where + ".en"),
            stringsOf(required(object, "fa", where), where + ".fa")};
}

FreeProfile profileOf(const Json& value, const std::string& where) {
    const Json& object = objectOf(value, where);
    FreeProfile profile;
    profile.region = stringsOf(required(object, "region", where), where + ".region");
    profile.title = textOf(required(object, "title", where), where + ".title");
    profile.sublink = stringOf(required(object, "sublink", where), where + ".sublink");
    profile.tags = textsOf(required(object, "tags", where), where + ".tags");
    profile.consent = textOf(required(object, "consent", where), where + ".consent");
    // Absent and null both leave neededFeatures unset, while an empty array sets it to an empty
    // list; userOverride treats the two differently.
    if (const auto features = object.find("needed_features"); features != object.end() && !features->is_null())
        profile.neededFeatures = stringsOf(*features, where + ".needed_features");
    return profile;
}

Json jsonOf(const QStringList& strings) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json array = Json::array();
    for (const QString& s : strings)
        array.push_back(s.toStdString());
    return array;
}

QString featureName(FreeProfileFeature feature) {
    switch (feature) {
    case FreeProfileFeature::warpOverProxies:
        return QStringLiteral("warp_over_proxies");
    case FreeProfileFeature::psiphonOverProxies:
        return QStringLiteral("psiphon_over_proxies");
    case FreeProfileFeature::fragment:
        return QStringLiteral("fragment");
    }
    return {};
}

} // namespace
} // namespace free_profiles

const QString& StringByLocale::of(const QString& language) const {
    // The match is exact: "fa" gives Persian, while "FA" or "fa_IR" gives English.
    return language == free_profiles::persian ? fa : en;
}

Json StringByLocale::toJson() const {
    return Json{{"en", en.toStdString()}, {"fa", fa.toStdString()}};
}

const QStringList& ListOfStringByLocale::of(const QString& language) const {
    return language == free_profiles::persian ? fa : en;
}

Json ListOfStringByLocale::toJson() const {
    return Json{{"en", free_profiles::jsonOf(en)}, {"fa", free_profiles::jsonOf(fa)}};
}

Json FreeProfile::toJson() const {
    Json json;
    json["region"] = free_profiles::jsonOf(region);
    json["title"] = title.toJson();
    json["sublink"] = sublink.toStdString();
    json["tags"] = tags.toJson();
    json["consent"] = consent.toJson();
    // Unset is written as null, which profileOf reads back as unset, so a round trip keeps the
    // value.
    json["needed_features"] = neededFeatures ? free_profiles::jsonOf(*neededFeatures) : Json(nullptr);
    return json;
}

bool FreeProfile::isFor(const QString& regionName) const {
    return region.isEmpty() || region.contains(regionName);
}

bool FreeProfile::needs(FreeProfileFeature feature) const {
    return neededFeatures && neededFeatures->contains(free_profiles::featureName(feature));
}

QList<FreeProfileFeature> FreeProfile::badges() const {
    QList<FreeProfileFeature> shown;
    // The order here is the order of the result: ["fragment", "warp_over_proxies", "x"] gives
    // warp, then fragment, and "x" is dropped.
    for (const auto feature :
         {FreeProfileFeature::warpOverProxies, FreeProfileFeature::psiphonOverProxies, FreeProfileFeature::fragment}) {
        if (needs(feature))
            shown.append(feature);
    }
    return shown;
}

UserOverride FreeProfile::userOverride(const QString& language) const {
    UserOverride result;
    result.version = UserOverride::currentVersion;
    result.name = title.of(language);
    result.isAutoUpdateDisable = false;
    result.updateInterval = 12;
    // Only one value fits, so psiphon wins when an entry names both, although badges then lists
    // both.
    if (needs(FreeProfileFeature::psiphonOverProxies))
        result.extraSecurity = QStringLiteral("psiphon");
    else if (needs(FreeProfileFeature::warpOverProxies))
        result.extraSecurity = QStringLiteral("warp");
    // Set only when the entry states its features: [] gives false, ["fragment"] gives true, and
    // without the key the field keeps the default of UserOverride.
    if (neededFeatures)
        result.enableFragment = needs(FreeProfileFeature::fragment);
    result.adminPreference = UserAdminPreference::unset;
    return result;
}

Json FreeProfilesModel::toJson() const {
    Json array = Json::array();
    for (const FreeProfile& profile : profiles)
        array.push_back(profile.toJson());
    return Json{{"profiles", std::move(array)}};
}

namespace free_profiles {

FreeProfilesModel parse(QByteArrayView bytes) {
    auto json = readJsonDocument(bytes, {.maxDepth = 16, .maxBytes = maxDocumentBytes});
    // refuse does not return, so the dereference below is reached only with a parsed document.
    if (!json)
        refuse(json.error().toStdString());
    return fromJson(*json);
}

FreeProfilesModel fromJson(const Json& json) {
    const Json& root = objectOf(json, "the document");
    const Json& list = required(root, "profiles", "the document");
    if (!list.is_array())
        refuse("profiles is not an array");
    FreeProfilesModel model;
    model.profiles.reserve(static_cast<qsizetype>(list.size()));
    // The index starts the path: a number as the English title of the third entry is reported as
    // "profiles[2].title.en is not a string".
    for (std::size_t i = 0; i < list.size(); ++i)
        model.profiles.append(profileOf(list[i], "profiles[" + std::to_string(i) + "]"));
    return model;
}

QList<FreeProfile> filteredByRegion(const QList<FreeProfile>& profiles, const QString& regionName) {
    QList<FreeProfile> shown;
    for (const FreeProfile& profile : profiles) {
        if (profile.isFor(regionName))
            shown.append(profile);
    }
    return shown;
}

} // namespace free_profiles
