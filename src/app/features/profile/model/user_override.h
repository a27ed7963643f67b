#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The user's answer about the privileged background service for one profile.
enum class UserAdminPreference { unset, preferAdmin, preferNoAdmin };

QString userAdminPreferenceName(UserAdminPreference preference);
std::optional<UserAdminPreference> userAdminPreferenceFromName(const QString& name);

// The user's own choices for one profile, kept across every re-download of its content. Stored as compact JSON
// of version 3; versions 1 and 2 are migrated when read.
struct UserOverride {
    static constexpr std::int64_t currentVersion = 3;

    std::int64_t version = currentVersion;
    std::optional<QString> name;
    bool isAutoUpdateDisable = false;
    // Hours between automatic updates.
    std::optional<std::int64_t> updateInterval;
    std::optional<QString> extraSecurity;
    std::optional<bool> enableFragment;
    // A count above 0; -1 keeps all, -2 the working ones.
    std::optional<std::int64_t> keepTop;
    std::optional<bool> keepTopQuick;
    std::optional<QStringList> keepTopCountries;
    std::optional<QStringList> keepTopPinned;
    std::optional<QStringList> keepTags;
    UserAdminPreference adminPreference = UserAdminPreference::unset;

    bool operator==(const UserOverride&) const = default;
    std::size_t hash() const;
    QString toString() const;

    // All twelve keys in field order; absent fields as null.
    nlohmann::ordered_json toJson() const;
    // Reads a migrated object; throws std::exception for a value of the wrong JSON type or an unknown admin
    // preference name.
    static UserOverride fromJson(const nlohmann::ordered_json& json);

    static QString toStr(const UserOverride& value);
    // None for an absent text; throws for text that is not a JSON object or cannot be read.
    static std::optional<UserOverride> fromStr(const std::optional<QString>& text);

    // Brings an object of version 1 or 2 to version 3 in place.
    static void migrate(nlohmann::ordered_json& json);
};
