#pragma once

#include "core/db/db_value.h"
#include "features/profile/model/profile_type.h"
#include "features/profile/model/stored_field.h"
#include "features/profile/model/user_override.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

// Usage a subscription announces; exists whole or not at all.
struct SubscriptionInfo {
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    QDateTime expire;

    bool operator==(const SubscriptionInfo&) const = default;
    std::size_t hash() const;
    QString toString() const;

    // (upload + download) / total clamped to 0..1; a total of 0 counts as used up.
    double ratio() const;
    // Time left until expire; negative once it has passed.
    std::chrono::milliseconds remaining(const QDateTime& now) const;
    // An expiry at or before now counts as expired.
    bool isExpired(const QDateTime& now) const;
};

// Automatic updates of a remote profile.
struct ProfileOptions {
    std::chrono::microseconds updateInterval{0};

    bool operator==(const ProfileOptions&) const = default;
    QString toString() const;
};

// Why a remote profile counts as inactive.
enum class InactiveReason { expired, noTraffic, updateFailing };
QString toString(InactiveReason reason);

// Headers kept for a profile: a JSON object, handed out read-only.
using PopulatedHeaders = nlohmann::ordered_json;
// The headers and the user's choices of a stored row are read from their JSON text when first used.
using StoredHeaders = StoredField<PopulatedHeaders>;
using StoredOverride = StoredField<UserOverride>;

struct RemoteProfileEntity {
    QString id;
    bool active = false;
    QString name;
    QString url;
    QDateTime lastUpdate;
    std::optional<ProfileOptions> options;
    std::optional<SubscriptionInfo> subInfo;
    std::optional<QString> webPageUrl;
    std::optional<QString> supportUrl;
    StoredHeaders populatedHeaders;
    StoredOverride userOverride;
    bool pinned = false;

    bool operator==(const RemoteProfileEntity&) const = default;
};

struct LocalProfileEntity {
    QString id;
    bool active = false;
    QString name;
    QDateTime lastUpdate;
    StoredHeaders populatedHeaders;
    StoredOverride userOverride;
    bool pinned = false;

    bool operator==(const LocalProfileEntity&) const = default;
};

// The fields a copy may replace; the remote-only ones are ignored for a local profile. An optional field set
// to std::nullopt inside its Value is cleared.
struct ProfileEntityChanges {
    Value<QString> name{};
    Value<QDateTime> lastUpdate{};
    Value<std::optional<ProfileOptions>> options{};
    Value<std::optional<SubscriptionInfo>> subInfo{};
    Value<std::optional<QString>> webPageUrl{};
    Value<std::optional<QString>> supportUrl{};
    Value<std::optional<PopulatedHeaders>> populatedHeaders{};
    Value<std::optional<UserOverride>> userOverride{};
};

// A stored profile: remote (downloaded from a link) or local. Its fields never change, so copies share them: a
// copied list of profiles costs a reference per row, and lists mapped from the same rows can share rows.
class ProfileEntity {
public:
    ProfileEntity(RemoteProfileEntity remote) : value_(std::make_shared<const Fields>(std::move(remote))) {}
    ProfileEntity(LocalProfileEntity local) : value_(std::make_shared<const Fields>(std::move(local))) {}

    ProfileType type() const { return isRemote() ? ProfileType::remote : ProfileType::local; }
    bool isRemote() const { return std::holds_alternative<RemoteProfileEntity>(*value_); }
    const RemoteProfileEntity* remote() const { return std::get_if<RemoteProfileEntity>(value_.get()); }
    const LocalProfileEntity* local() const { return std::get_if<LocalProfileEntity>(value_.get()); }
    // The same fields, shared (not merely equal).
    bool sharesWith(const ProfileEntity& other) const { return value_ == other.value_; }

    const QString& id() const;
    bool active() const;
    const QString& name() const;
    const QDateTime& lastUpdate() const;
    const std::optional<PopulatedHeaders>& populatedHeaders() const;
    const std::optional<UserOverride>& userOverride() const;
    bool pinned() const;

    // The JSON override of the core options made from the headers and the user override.
    QString profileOverride() const;

    // Same case, the given fields replaced; id, active, url and pinned never change this way.
    ProfileEntity copyWith(const ProfileEntityChanges& changes) const;

    bool operator==(const ProfileEntity& other) const { return value_ == other.value_ || *value_ == *other.value_; }
    std::size_t hash() const;
    QString toString() const;

private:
    using Fields = std::variant<RemoteProfileEntity, LocalProfileEntity>;

    template <typename Fn>
    decltype(auto) common(Fn fn) const {
        return std::visit(fn, *value_);
    }

    std::shared_ptr<const Fields> value_;
};

// A remote profile offered for removal, with why and since when.
struct InactiveProfile {
    RemoteProfileEntity profile;
    InactiveReason reason = InactiveReason::expired;
    std::optional<QDateTime> since;

    bool operator==(const InactiveProfile&) const = default;
};
