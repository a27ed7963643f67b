#pragma once

#include "features/profile/model/profile_entity.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// The keep-top reading of a profile: what its user override and its "keep-top" header ask of the core.
namespace KeepTopProfile {

// What keep top falls back to when neither the override nor the header says anything.
inline constexpr std::int64_t defaultKeep = 5;
// Above this many proxies a profile offers keep top by itself.
inline constexpr int offerAbove = 20;

// The parsed "keep-top" header: above 0 or exactly -1; none when absent or anything else.
std::optional<std::int64_t> keepTopHeader(const ProfileEntity& profile);
// The override's keepTop, else the header, else 5.
std::int64_t keepTop(const ProfileEntity& profile);
QStringList keepTags(const ProfileEntity& profile);
QStringList keepTopPinned(const ProfileEntity& profile);
// The saved regions; empty when none.
QStringList keepTopCountries(const ProfileEntity& profile);
// The quick test; on unless the override turned it off.
bool keepTopQuick(const ProfileEntity& profile);
// Whether the core keeps only part of the proxies running by rank (hand-picked tags are not that).
bool keepsTop(const ProfileEntity& profile);
// Whether the profile's screens offer keep top, given its number of proxies.
bool offersKeepTop(const ProfileEntity& profile, int count);

} // namespace KeepTopProfile

// The regions that head every region list and break ties, in this order.
inline constexpr std::array<const char*, 7> topRegions{"DE", "GB", "FR", "US", "CA", "NL", "TR"};
// The index of a code in topRegions; 7 for any other code.
int topRegionRank(const QString& code);
