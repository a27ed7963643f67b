/*
 * Resolves the keep-top settings of a profile from two sources, the user override first and the
 * subscription header second, and falls back to fixed defaults. keepsTop and offersKeepTop combine
 * these readings into the yes-or-no answers, so a change to a getter also changes them.
 */
#include "features/proxy/keep_top/keep_top_profile.h"

#include "features/profile/data/profile_parser.h"

namespace KeepTopProfile {

namespace {

// A header value that is not a string is dumped to text, so a JSON number 10 and the string "10"
// reach the parser alike.
std::optional<QString> keepTopHeaderText(const ProfileEntity& profile) {
    const auto& headers = profile.populatedHeaders();
    if (!headers || !headers->is_object())
        return std::nullopt;
    const auto it = headers->find("keep-top");
    if (it == headers->end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Refers into the profile or to a shared empty override, so the result must not outlive the
// profile.
const UserOverride& overrideOf(const ProfileEntity& profile) {
    static const UserOverride empty;
    return profile.userOverride() ? *profile.userOverride() : empty;
}

} // namespace

std::optional<std::int64_t> keepTopHeader(const ProfileEntity& profile) {
    return ProfileParser::keepTopHeader(keepTopHeaderText(profile));
}

std::int64_t keepTop(const ProfileEntity& profile) {
    // A stored 0 or -1 also wins over the header; only an unset field falls through.
    if (const auto& stored = overrideOf(profile).keepTop)
        return *stored;
    return keepTopHeader(profile).value_or(defaultKeep);
}

QStringList keepTags(const ProfileEntity& profile) {
    return overrideOf(profile).keepTags.value_or(QStringList());
}

QStringList keepTopPinned(const ProfileEntity& profile) {
    return overrideOf(profile).keepTopPinned.value_or(QStringList());
}

QStringList keepTopCountries(const ProfileEntity& profile) {
    return overrideOf(profile).keepTopCountries.value_or(QStringList());
}

bool keepTopQuick(const ProfileEntity& profile) {
    return overrideOf(profile).keepTopQuick.value_or(true);
}

bool keepsTop(const ProfileEntity& profile) {
    if (!keepTags(profile).isEmpty())
        return false;
    const auto keep = keepTop(profile);
    if (keep > 0 || keep == -2)
        return true;
    // At keep 0 or -1, chosen regions alone still limit what runs.
    const auto& countries = overrideOf(profile).keepTopCountries;
    return countries && !countries->isEmpty();
}

bool offersKeepTop(const ProfileEntity& profile, int count) {
    // 21 proxies are enough by themselves, 20 are not.
    return count > offerAbove || overrideOf(profile).keepTop.has_value() || !keepTags(profile).isEmpty() ||
           keepTopHeader(profile).has_value();
}

} // namespace KeepTopProfile

int topRegionRank(const QString& code) {
    for (std::size_t i = 0; i < topRegions.size(); ++i) {
        if (code == QLatin1String(topRegions[i]))
            return int(i);
    }
    // One past the last index, so unlisted codes sort behind the listed ones.
    return int(topRegions.size());
}
