#pragma once

#include <cstdint>
#include <kcore.pb.h>
#include <memory>
#include <vector>

// One outbound group as the core sent it, decoded once and from then on only read by everyone who shows it. Each
// item carries a fingerprint (a 64-bit hash of its encoding) taken where the group is decoded, on the stream's
// reader thread: watchers tell an unchanged item by one number instead of comparing its fields.
struct SharedOutboundGroup {
    kcore::OutboundGroup group;
    std::vector<std::uint64_t> fingerprints;
};

// Null: the core reported no group.
using OutboundGroupHandle = std::shared_ptr<const SharedOutboundGroup>;

// Takes the group over (its items are moved, not copied) and fingerprints its items. A large group is freed on the
// thread pool when its last holder lets go.
OutboundGroupHandle shareOutboundGroup(kcore::OutboundGroup group);
// The first group of the list, taken out of it; null for an empty list.
OutboundGroupHandle shareFirstGroup(kcore::OutboundGroupList list);
