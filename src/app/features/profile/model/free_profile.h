#pragma once

#include "features/profile/model/user_override.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// The list of free subscriptions the maker publishes: a JSON document {"profiles": [...]}, each entry with its
// regions, title, subscription link, tags, consent text and the client features it needs.

// A text in English and Persian.
struct StringByLocale {
    QString en;
    QString fa;

    bool operator==(const StringByLocale&) const = default;
    // The Persian text for the language "fa", the English one for every other.
    const QString& of(const QString& language) const;
    nlohmann::ordered_json toJson() const;
};

// A list of texts in English and Persian.
struct ListOfStringByLocale {
    QStringList en;
    QStringList fa;

    bool operator==(const ListOfStringByLocale&) const = default;
    const QStringList& of(const QString& language) const;
    nlohmann::ordered_json toJson() const;
};

// The client features an entry may need; other names in the document are ignored.
enum class FreeProfileFeature { warpOverProxies, psiphonOverProxies, fragment };

struct FreeProfile {
    // Region names ("ir", "cn", ...) the entry is meant for; empty: every region.
    QStringList region;
    StringByLocale title;
    QString sublink;
    ListOfStringByLocale tags;
    // Markdown.
    StringByLocale consent;
    // As written (unknown names kept); none when the key is absent or null.
    std::optional<QStringList> neededFeatures;

    bool operator==(const FreeProfile&) const = default;
    nlohmann::ordered_json toJson() const;

    // Whether the entry is listed for the region setting's name.
    bool isFor(const QString& regionName) const;
    bool needs(FreeProfileFeature feature) const;
    // The badges of its tile, in the order warp, psiphon, fragment.
    QList<FreeProfileFeature> badges() const;
    // What adding it stores: named by the title, updated every 12 hours, the extra security and fragment the
    // entry needs.
    UserOverride userOverride(const QString& language) const;
};

struct FreeProfilesModel {
    QList<FreeProfile> profiles;

    bool operator==(const FreeProfilesModel&) const = default;
    nlohmann::ordered_json toJson() const;
};

// The document could not be read: a missing key, a value of the wrong type, malformed or oversized JSON.
struct FreeProfilesFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace free_profiles {

// A document of the maker's list is a few kilobytes; anything past this is refused unread.
inline constexpr qsizetype maxDocumentBytes = 1024 * 1024;

// Reads the document (UTF-8 JSON, at most maxDocumentBytes, nested at most 16 deep); throws FreeProfilesFormatError.
FreeProfilesModel parse(QByteArrayView bytes);
FreeProfilesModel fromJson(const nlohmann::ordered_json& json);

// The entries for the region setting's name, in document order.
QList<FreeProfile> filteredByRegion(const QList<FreeProfile>& profiles, const QString& regionName);

} // namespace free_profiles
