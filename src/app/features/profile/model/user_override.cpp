/*
 * Converts a profile's user override to and from its stored JSON, and gives it a hash and a
 * readable text. Reading goes through fromStr, then migrate, then fromJson: migrate rewrites older
 * keys first, because fromJson knows just the current ones. The read helpers take a missing key
 * and null alike as none and throw for a wrong type, while the jsonOf overloads write none as
 * null, so an absent choice survives a round trip. A new field needs a line in hash, toString,
 * toJson and fromJson; the defaulted equality picks it up by itself.
 */
#include "features/profile/model/user_override.h"

#include "core/db/db_value.h"
#include "core/utils/json_reading.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("user override: \"") + key + "\" is not " + expected);
}

// A JSON number with any fraction dropped.
std::optional<std::int64_t> readInteger(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    // Tested before is_number_integer, which is true for unsigned numbers too: read as signed, a
    // value above the signed maximum would come out negative instead of being refused.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            wrongType(key, "a number in range");
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_float()) {
        // Drops the fraction towards zero: 12.9 gives 12 and -1.5 gives -1. The limits lie just
        // inside the signed 64-bit range (about 9.22e18), since casting a double beyond that range
        // is undefined; isfinite stops NaN, which would pass both comparisons.
        const double value = std::trunc(found->get<double>());
        if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18)
            wrongType(key, "a number in range");
        return static_cast<std::int64_t>(value);
    }
    wrongType(key, "a number");
}

std::optional<bool> readBool(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (!found->is_boolean())
        wrongType(key, "a boolean");
    return found->get<bool>();
}

std::optional<QString> readText(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QStringList> readTexts(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::nullopt;
    if (!found->is_array())
        wrongType(key, "a list");
    QStringList texts;
    // One element that is not a string rejects the whole list. An empty array gives an empty list,
    // which stays distinct from none.
    for (const auto& element : *found) {
        if (!element.is_string())
            wrongType(key, "a list of texts");
        texts << QString::fromStdString(element.get<std::string>());
    }
    return texts;
}

Json jsonOf(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}
// Serves the types the JSON library takes directly, here integers and booleans; QString and
// QStringList have overloads of their own, which win over the template.
template <typename T>
Json jsonOf(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}
Json jsonOf(const std::optional<QStringList>& value) {
    if (!value)
        return nullptr;
    Json array = Json::array();
    for (const auto& text : *value)
        array.push_back(text.toStdString());
    return array;
}

// An empty list prints as [] and an absent one as null, so the two can be told apart.
QString textOf(const std::optional<QStringList>& value) {
    return value ? u'[' + value->join(QStringLiteral(", ")) + u']' : QStringLiteral("null");
}
QString textOf(const std::optional<bool>& value) {
    return value ? dbtext::of(*value) : QStringLiteral("null");
}

std::size_t hashOf(const std::optional<QStringList>& value) {
    // An empty list hashes to its size, 0, so none gets another constant to keep the two apart.
    if (!value)
        return 0x5bd1e995U;
    std::size_t seed = static_cast<std::size_t>(value->size());
    for (const auto& text : *value)
        dbhash::combine(seed, dbhash::of(text));
    return seed;
}

} // namespace

QString userAdminPreferenceName(UserAdminPreference preference) {
    // There is no default case, so compilers that check switches can point out an enumerator added
    // later; unset leaves the switch and shares the final return.
    switch (preference) {
    case UserAdminPreference::preferAdmin:
        return QStringLiteral("preferAdmin");
    case UserAdminPreference::preferNoAdmin:
        return QStringLiteral("preferNoAdmin");
    case UserAdminPreference::unset:
        break;
    }
    return QStringLiteral("unset");
}

std::optional<UserAdminPreference> userAdminPreferenceFromName(const QString& name) {
    // Searches by the names userAdminPreferenceName gives, so the spelling is kept in one place.
    // An enumerator missing from this list could be written but not read back.
    for (const auto preference :
         {UserAdminPreference::unset, UserAdminPreference::preferAdmin, UserAdminPreference::preferNoAdmin}) {
        if (userAdminPreferenceName(preference) == name)
            return preference;
    }
    return std::nullopt;
}

std::size_t UserOverride::hash() const {
    std::size_t seed = 0;
    // Takes in the same twelve fields that equality compares, so equal overrides hash alike.
    for (const auto part : {dbhash::of(version), dbhash::of(name), dbhash::of(isAutoUpdateDisable),
                            dbhash::of(updateInterval), dbhash::of(extraSecurity), dbhash::of(enableFragment),
                            dbhash::of(keepTop), dbhash::of(keepTopQuick), hashOf(keepTopCountries),
                            hashOf(keepTopPinned), hashOf(keepTags), dbhash::of(adminPreference)})
        dbhash::combine(seed, part);
    return seed;
}

QString UserOverride::toString() const {
    return QStringLiteral("UserOverride(version: ") + QString::number(version) + QStringLiteral(", name: ") +
           dbtext::of(name) + QStringLiteral(", isAutoUpdateDisable: ") + dbtext::of(isAutoUpdateDisable) +
           QStringLiteral(", updateInterval: ") + dbtext::of(updateInterval) + QStringLiteral(", extraSecurity: ") +
           dbtext::of(extraSecurity) + QStringLiteral(", enableFragment: ") + textOf(enableFragment) +
           QStringLiteral(", keepTop: ") + dbtext::of(keepTop) + QStringLiteral(", keepTopQuick: ") +
           textOf(keepTopQuick) + QStringLiteral(", keepTopCountries: ") + textOf(keepTopCountries) +
           QStringLiteral(", keepTopPinned: ") + textOf(keepTopPinned) + QStringLiteral(", keepTags: ") +
           textOf(keepTags) + QStringLiteral(", adminPreference: UserAdminPreference.") +
           userAdminPreferenceName(adminPreference) + u')';
}

nlohmann::ordered_json UserOverride::toJson() const {
    // The ordered JSON type keeps keys in the order they are first assigned, so the order of these
    // lines is the key order of the stored text.
    Json json;
    json["version"] = version;
    json["name"] = jsonOf(name);
    json["isAutoUpdateDisable"] = isAutoUpdateDisable;
    json["updateInterval"] = jsonOf(updateInterval);
    json["extraSecurity"] = jsonOf(extraSecurity);
    json["enableFragment"] = jsonOf(enableFragment);
    json["keepTop"] = jsonOf(keepTop);
    json["keepTopQuick"] = jsonOf(keepTopQuick);
    json["keepTopCountries"] = jsonOf(keepTopCountries);
    json["keepTopPinned"] = jsonOf(keepTopPinned);
    json["keepTags"] = jsonOf(keepTags);
    json["adminPreference"] = userAdminPreferenceName(adminPreference).toStdString();
    return json;
}

UserOverride UserOverride::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        throw std::invalid_argument("user override: not a JSON object");
    UserOverride value;
    // A missing version is taken as current here, whereas migrate takes it as 1; text from storage
    // must therefore pass through migrate first, or its old flags would be ignored.
    value.version = readInteger(json, "version").value_or(currentVersion);
    value.name = readText(json, "name");
    value.isAutoUpdateDisable = readBool(json, "isAutoUpdateDisable").value_or(false);
    value.updateInterval = readInteger(json, "updateInterval");
    value.extraSecurity = readText(json, "extraSecurity");
    value.enableFragment = readBool(json, "enableFragment");
    value.keepTop = readInteger(json, "keepTop");
    value.keepTopQuick = readBool(json, "keepTopQuick");
    value.keepTopCountries = readTexts(json, "keepTopCountries");
    value.keepTopPinned = readTexts(json, "keepTopPinned");
    value.keepTags = readTexts(json, "keepTags");
    // Missing or null keeps the default, unset; a name that matches no preference throws rather
    // than falling back to it.
    if (const auto admin = readText(json, "adminPreference")) {
        const auto preference = userAdminPreferenceFromName(*admin);
        if (!preference)
            throw std::invalid_argument("user override: unknown admin preference " + admin->toStdString());
        value.adminPreference = *preference;
    }
    return value;
}

QString UserOverride::toStr(const UserOverride& value) {
    return QString::fromStdString(value.toJson().dump());
}

std::optional<UserOverride> UserOverride::fromStr(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    auto read = readJsonDocument(text->toUtf8());
    if (!read)
        throw std::invalid_argument("user override: " + read.error().toStdString());
    auto json = std::move(*read);
    // Checked before migrate, which assigns by key: the JSON library turns a null into an object
    // on such an assignment, so a bare null would end up as an empty override.
    if (!json.is_object())
        throw std::invalid_argument("user override: not a JSON object");
    migrate(json);
    return fromJson(json);
}

// Running it again on its own result changes nothing: the version is then 3 and the admin
// preference is already set.
void UserOverride::migrate(nlohmann::ordered_json& json) {
    // Text without a version, or with null there, counts as version 1.
    std::int64_t stored = 1;
    if (const auto found = json.find("version"); found != json.end() && !found->is_null()) {
        if (!found->is_number_integer())
            wrongType("version", "an integer");
        // The JSON reader keeps every non-negative integer as unsigned: only one beyond the signed range is "newer
        // than anything".
        if (found->is_number_unsigned()) {
            // Capping at the signed maximum keeps a huge version from turning negative, which
            // would pass the test for versions below 2.
            const auto value = found->get<std::uint64_t>();
            stored = value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(value);
        } else {
            stored = found->get<std::int64_t>();
        }
    }
    if (stored < 2) {
        // Version 1 had a flag for each mode where later versions have one text: {"enableWarp":
        // true} becomes {"extraSecurity": "warp"}. With both flags on, psiphon wins because it
        // comes second; a flag that is off leaves extraSecurity as it was.
        for (const auto& [flag, mode] : {std::pair{"enableWarp", "warp"}, std::pair{"enablePsiphon", "psiphon"}}) {
            const auto found = json.find(flag);
            if (found == json.end())
                continue;
            // Read before the erase, which invalidates the iterator. A flag that is not a boolean
            // counts as off instead of throwing.
            const bool on = found->is_boolean() && found->get<bool>();
            json.erase(found);
            if (on)
                json["extraSecurity"] = mode;
        }
    }
    if (const auto found = json.find("adminPreference"); found == json.end() || found->is_null())
        json["adminPreference"] = "unset";
    // Set whatever number was stored, so version 1 and version 5 both leave here as 3.
    json["version"] = currentVersion;
}
