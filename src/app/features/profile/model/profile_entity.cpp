/*
 * Gives stored profiles their behaviour: access to the fields that the remote and local cases
 * share, altered copies, hashes and debug text, along with the usage arithmetic of a subscription.
 * An entity points to constant fields that other entities may share, so a change means a new
 * entity: copyWith copies the struct of its case, overwrites what the changes carry and wraps the
 * result. hash and toString handle the two cases apart and use the helpers at the top, which give
 * an absent value a fixed number or the text "null".
 */
#include "features/profile/model/profile_entity.h"

#include "features/profile/data/profile_parser.h"

#include <algorithm>

namespace {

QString textOf(const std::optional<PopulatedHeaders>& headers) {
    return headers ? QString::fromStdString(headers->dump()) : QStringLiteral("null");
}

QString textOf(const std::optional<UserOverride>& value) {
    return value ? value->toString() : QStringLiteral("null");
}

// Serves the plain optional fields. Stored fields go to the textOf overloads instead, because they
// get there by implicit conversion to an optional, which template deduction would not consider.
template <typename T>
QString textOfValue(const std::optional<T>& value) {
    return value ? value->toString() : QStringLiteral("null");
}

std::size_t hashOf(const std::optional<PopulatedHeaders>& headers) {
    return headers ? std::hash<nlohmann::ordered_json>{}(*headers) : 0x5bd1e995U;
}

std::size_t hashOf(const std::optional<UserOverride>& value) {
    return value ? value->hash() : 0x5bd1e995U;
}

// There are two layers: an empty Value leaves the field alone, while a Value holding std::nullopt
// clears an optional field. For webPageUrl, T is std::optional<QString>.
template <typename T>
void replace(T& field, const Value<T>& change) {
    if (change)
        field = *change;
}

// The same rule for stored fields, whose type differs from that of the change, so T could not
// match both in the overload above.
template <typename T>
void replace(StoredField<T>& field, const Value<std::optional<T>>& change) {
    if (change)
        field = StoredField<T>(*change);
}

} // namespace

std::size_t SubscriptionInfo::hash() const {
    std::size_t seed = 0;
    for (const auto part : {dbhash::of(upload), dbhash::of(download), dbhash::of(total), dbhash::of(expire)})
        dbhash::combine(seed, part);
    return seed;
}

QString SubscriptionInfo::toString() const {
    return QStringLiteral("SubscriptionInfo(upload: ") + QString::number(upload) + QStringLiteral(", download: ") +
           QString::number(download) + QStringLiteral(", total: ") + QString::number(total) +
           QStringLiteral(", expire: ") + dbtext::of(expire) + u')';
}

double SubscriptionInfo::ratio() const {
    // Without this, 0 / 0 would give NaN, which clamp lets through.
    if (total == 0)
        return 1.0;
    // Both are converted before the addition, so large counts cannot overflow the integer type. An
    // upload of 30 and a download of 50 with a total of 200 give 0.4; 250 used of 200 gives 1.25,
    // clamped to 1.0.
    const double used = static_cast<double>(upload) + static_cast<double>(download);
    return std::clamp(used / static_cast<double>(total), 0.0, 1.0);
}

std::chrono::milliseconds SubscriptionInfo::remaining(const QDateTime& now) const {
    return std::chrono::milliseconds(now.msecsTo(expire));
}

bool SubscriptionInfo::isExpired(const QDateTime& now) const {
    // When both times are equal, remaining is 0 and this is already true.
    return expire <= now;
}

QString ProfileOptions::toString() const {
    return QStringLiteral("ProfileOptions(updateInterval: ") + dbtext::of(updateInterval) + u')';
}

QString toString(InactiveReason reason) {
    switch (reason) {
    case InactiveReason::noTraffic:
        return QStringLiteral("InactiveReason.noTraffic");
    case InactiveReason::updateFailing:
        return QStringLiteral("InactiveReason.updateFailing");
    case InactiveReason::expired:
        break;
    }
    return QStringLiteral("InactiveReason.expired");
}

const QString& ProfileEntity::id() const {
    // The lambda names its reference return type because plain auto would return a copy, and the
    // method would then hand out a reference to a dead temporary. The reference stays valid while
    // an entity sharing these fields exists.
    return common([](const auto& p) -> const QString& { return p.id; });
}
bool ProfileEntity::active() const {
    return common([](const auto& p) { return p.active; });
}
const QString& ProfileEntity::name() const {
    return common([](const auto& p) -> const QString& { return p.name; });
}
const QDateTime& ProfileEntity::lastUpdate() const {
    return common([](const auto& p) -> const QDateTime& { return p.lastUpdate; });
}
const std::optional<PopulatedHeaders>& ProfileEntity::populatedHeaders() const {
    return common([](const auto& p) -> const std::optional<PopulatedHeaders>& { return p.populatedHeaders.get(); });
}
const std::optional<UserOverride>& ProfileEntity::userOverride() const {
    return common([](const auto& p) -> const std::optional<UserOverride>& { return p.userOverride.get(); });
}
bool ProfileEntity::pinned() const {
    return common([](const auto& p) { return p.pinned; });
}

ProfileEntity ProfileEntity::copyWith(const ProfileEntityChanges& changes) const {
    if (const auto* remoteProfile = remote()) {
        // A copy of the struct is changed, as other entities may share the original. Returning it
        // builds a new shared block, so even empty changes give an entity that sharesWith does not
        // match.
        RemoteProfileEntity copy = *remoteProfile;
        replace(copy.name, changes.name);
        replace(copy.lastUpdate, changes.lastUpdate);
        replace(copy.options, changes.options);
        replace(copy.subInfo, changes.subInfo);
        replace(copy.webPageUrl, changes.webPageUrl);
        replace(copy.supportUrl, changes.supportUrl);
        replace(copy.populatedHeaders, changes.populatedHeaders);
        replace(copy.userOverride, changes.userOverride);
        return copy;
    }
    // local() cannot be null here: the variant has two cases and remote was just ruled out.
    LocalProfileEntity copy = *local();
    replace(copy.name, changes.name);
    replace(copy.lastUpdate, changes.lastUpdate);
    replace(copy.userOverride, changes.userOverride);
    return copy;
}

std::size_t ProfileEntity::hash() const {
    // The case index comes first, so a remote profile starts from 0 and a local one from 1. The
    // parts are fields that operator== compares too; one that it ignores would let equal profiles
    // hash differently.
    std::size_t seed = value_->index();
    if (const auto* p = remote()) {
        for (const auto part :
             {dbhash::of(p->id), dbhash::of(p->active), dbhash::of(p->name), dbhash::of(p->url),
              dbhash::of(p->lastUpdate), p->options ? dbhash::of(p->options->updateInterval) : 0,
              p->subInfo ? p->subInfo->hash() : 0, dbhash::of(p->webPageUrl), dbhash::of(p->supportUrl),
              hashOf(p->populatedHeaders), hashOf(p->userOverride), dbhash::of(p->pinned)})
            dbhash::combine(seed, part);
        return seed;
    }
    const auto* p = local();
    for (const auto part : {dbhash::of(p->id), dbhash::of(p->active), dbhash::of(p->name), dbhash::of(p->lastUpdate),
                            hashOf(p->populatedHeaders), hashOf(p->userOverride), dbhash::of(p->pinned)})
        dbhash::combine(seed, part);
    return seed;
}

QString ProfileEntity::toString() const {
    if (const auto* p = remote()) {
        return QStringLiteral("ProfileEntity.remote(id: ") + p->id + QStringLiteral(", active: ") +
               dbtext::of(p->active) + QStringLiteral(", name: ") + p->name + QStringLiteral(", url: ") + p->url +
               QStringLiteral(", lastUpdate: ") + dbtext::of(p->lastUpdate) + QStringLiteral(", options: ") +
               textOfValue(p->options) + QStringLiteral(", subInfo: ") + textOfValue(p->subInfo) +
               QStringLiteral(", webPageUrl: ") + dbtext::of(p->webPageUrl) + QStringLiteral(", supportUrl: ") +
               dbtext::of(p->supportUrl) + QStringLiteral(", populatedHeaders: ") + textOf(p->populatedHeaders) +
               QStringLiteral(", userOverride: ") + textOf(p->userOverride) + QStringLiteral(", pinned: ") +
               dbtext::of(p->pinned) + u')';
    }
    // The local text lacks the five fields that only a remote profile has.
    const auto* p = local();
    return QStringLiteral("ProfileEntity.local(id: ") + p->id + QStringLiteral(", active: ") + dbtext::of(p->active) +
           QStringLiteral(", name: ") + p->name + QStringLiteral(", lastUpdate: ") + dbtext::of(p->lastUpdate) +
           QStringLiteral(", populatedHeaders: ") + textOf(p->populatedHeaders) + QStringLiteral(", userOverride: ") +
           textOf(p->userOverride) + QStringLiteral(", pinned: ") + dbtext::of(p->pinned) + u')';
}

QString ProfileEntity::profileOverride() const {
    return ProfileParser::profileOverride(populatedHeaders(), userOverride());
}
