/*
 * Translates between stored profile rows and profile entities in both directions. Reading moves
 * the row's texts into the entity and leaves headers and override undecoded until they are asked
 * for, with the two decode functions as callbacks. Writing builds a companion in which a column is
 * either left out, and so not written, or given, possibly as NULL. Inserts and updates share the
 * helper for the columns that only remote profiles have.
 */
#include "features/profile/data/profile_data_mapper.h"

#include "core/logger/logger.h"
#include "core/utils/json_reading.h"

#include <exception>
#include <stdexcept>

namespace {

Logger mapperLogger() {
    return infraLogger(QStringLiteral("ProfileEntryMapper"));
}

// Absent headers are stored as the JSON text "null", not as SQL NULL. decodeProfileHeaders reads
// that back as none without a warning, since it is valid JSON but no object.
QString headersText(const std::optional<PopulatedHeaders>& headers) {
    return headers ? QString::fromStdString(headers->dump()) : QStringLiteral("null");
}

// Unlike the headers, an absent override stays absent and is stored as NULL.
std::optional<QString> overrideText(const std::optional<UserOverride>& value) {
    if (!value)
        return std::nullopt;
    return UserOverride::toStr(*value);
}

// emplace sets the outer optional even when the inner one is empty. An update therefore clears old
// usage figures and links once the profile no longer has them, instead of leaving stale ones
// behind.
void putRemoteContent(ProfileEntriesCompanion& values, const RemoteProfileEntity& profile) {
    // Every column is given; an absent value is written as NULL.
    const auto& usage = profile.subInfo;
    values.updateInterval.emplace(profile.options ? std::optional(profile.options->updateInterval) : std::nullopt);
    values.upload.emplace(usage ? std::optional(usage->upload) : std::nullopt);
    values.download.emplace(usage ? std::optional(usage->download) : std::nullopt);
    values.total.emplace(usage ? std::optional(usage->total) : std::nullopt);
    values.expire.emplace(usage ? std::optional(usage->expire) : std::nullopt);
    values.webPageUrl.emplace(profile.webPageUrl);
    values.supportUrl.emplace(profile.supportUrl);
}

} // namespace

// Catches everything, because it runs when the field is first used, where an exception would hit
// whoever merely looks at the profile.
std::optional<UserOverride> decodeUserOverride(const std::optional<QByteArray>& text) {
    try {
        return UserOverride::fromStr(text ? std::optional(QString::fromUtf8(*text)) : std::nullopt);
    } catch (...) {
        mapperLogger().warning(QStringLiteral("a profile's saved choices can not be read, left out"),
                               platform::Error::current());
        return std::nullopt;
    }
}

std::optional<PopulatedHeaders> decodeProfileHeaders(const std::optional<QByteArray>& text) {
    if (!text)
        return std::nullopt;
    try {
        auto read = readJsonDocument(*text);
        // Turned into an exception so that a parse error takes the same path, with the same
        // warning, as anything thrown while reading.
        if (!read)
            throw std::invalid_argument(read.error().toStdString());
        auto json = std::move(*read);
        if (!json.is_object())
            return std::nullopt;
        return json;
    } catch (...) {
        mapperLogger().warning(QStringLiteral("a profile's saved headers can not be read, left out"),
                               platform::Error::current());
        return std::nullopt;
    }
}

ProfileEntity ProfileEntryMapper::toEntity(ProfileEntry row) {
    // Read when first used: a list shows neither.
    auto headers = StoredHeaders::fromText(std::move(row.populatedHeaders), &decodeProfileHeaders);
    auto userOverride = StoredOverride::fromText(std::move(row.userOverride), &decodeUserOverride);
    // A local profile takes nothing from the url, interval, usage and link columns, even if the
    // row holds values there.
    if (row.type == ProfileType::local)
        return LocalProfileEntity{std::move(row.id),      row.active,  std::move(row.name), row.lastUpdate,
                                  std::move(headers), std::move(userOverride), row.pinned};
    std::optional<ProfileOptions> options;
    if (row.updateInterval)
        options = ProfileOptions{*row.updateInterval};
    std::optional<SubscriptionInfo> subInfo;
    // The four figures count only together: upload 10, download 20 and total 100 with a NULL
    // expire give no subscription info at all.
    if (row.upload && row.download && row.total && row.expire)
        subInfo = SubscriptionInfo{*row.upload, *row.download, *row.total, *row.expire};
    return RemoteProfileEntity{std::move(row.id),
                               row.active,
                               std::move(row.name),
                               std::move(row.url).value_or(QString()),
                               row.lastUpdate,
                               options,
                               subInfo,
                               std::move(row.webPageUrl),
                               std::move(row.supportUrl),
                               std::move(headers),
                               std::move(userOverride),
                               row.pinned};
}

// The url and the other remote columns are left out for a local profile.
ProfileEntriesCompanion ProfileEntityMapper::toInsertEntry(const ProfileEntity& profile) {
    auto values = ProfileEntriesCompanion::insert(profile.id(), profile.type(), profile.active(), profile.name(),
                                                  profile.lastUpdate());
    values.populatedHeaders.emplace(headersText(profile.populatedHeaders()));
    values.userOverride.emplace(overrideText(profile.userOverride()));
    values.pinned = profile.pinned();
    if (const auto* remote = profile.remote()) {
        values.url.emplace(remote->url);
        putRemoteContent(values, *remote);
    }
    return values;
}

// The override is written as the entity holds it, so an entity without one sets the stored one to
// NULL. Callers that mean to keep it must carry it over first.
ProfileEntriesCompanion ProfileEntityMapper::toUpdateEntry(const ProfileEntity& profile) {
    ProfileEntriesCompanion values;
    values.name = profile.name();
    values.lastUpdate = profile.lastUpdate();
    values.populatedHeaders.emplace(headersText(profile.populatedHeaders()));
    values.userOverride.emplace(overrideText(profile.userOverride()));
    if (const auto* remote = profile.remote())
        putRemoteContent(values, *remote);
    return values;
}
