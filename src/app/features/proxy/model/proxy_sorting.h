#pragma once

#include "features/proxy/model/proxies_sort.h"

#include <QStringList>

#include <cstdint>
#include <kcore.pb.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Negative when a sorts before b by measured speeds: this run's results before saved ones before none, faster
// first; the direction named first decides and the other breaks ties; then a valid delay, lower first.
int compareBySpeeds(const kcore::OutboundInfo& a, const kcore::OutboundInfo& b, bool uploadFirst);

// The tags of at most n outbounds with the best delays, best first. The delay of an untested outbound is its
// remembered sortDelay; outbounds without a valid one are left out.
QStringList fastestProxies(const google::protobuf::RepeatedPtrField<kcore::OutboundInfo>& items, int n);
QStringList fastestProxies(const std::vector<const kcore::OutboundInfo*>& items, int n);

// Where the user last picked an outbound: its display position and tag.
struct PickedSlot {
    int position = 0;
    QString tag;
    bool operator==(const PickedSlot&) const = default;
};

// One shown outbound: an item of the core's shared group and the fingerprint of its encoding.
struct OutboundRow {
    const kcore::OutboundInfo* item = nullptr;
    std::uint64_t fingerprint = 0;
    // The item's place in the core's group, which sorting leaves as it is.
    int source = 0;
    // The item's resting flag, kept here so that walks over all rows need not visit the items.
    bool resting = false;
};

// Puts the rows in the order of the sort mode (groups first in every mode but unsorted; the sort is stable) and,
// while the picked outbound is still the group's choice (`selected`), back at the position where it was picked.
// Returns the core's place of the row put back there, -1 for none.
int sortOutbounds(std::vector<OutboundRow>& rows, const std::string& selected, ProxiesSort sort,
                  const std::optional<PickedSlot>& picked);

// The same order as sortOutbounds, found from `shown`: the rows of the same outbounds as sortOutbounds ordered them
// before their last change (`shownHeld`: the core's place of the row it put back, -1 for none). Rows whose
// fingerprint is unchanged keep their order; only the changed ones are placed again, by binary search. `rows` are
// the new rows in the core's order (their resting flags are filled in). Returns the held row's place as
// sortOutbounds does, or nullopt, with `rows` untouched, when `shown` holds other outbounds.
std::optional<int> resortOutbounds(std::vector<OutboundRow>& rows, const std::vector<OutboundRow>& shown,
                                   int shownHeld, const std::string& selected, ProxiesSort sort,
                                   const std::optional<PickedSlot>& picked);
// The same on a group's own items.
void sortOutbounds(kcore::OutboundGroup& group, ProxiesSort sort, const std::optional<PickedSlot>& picked);
