#include "korvanecore/shared_outbound_group.h"

#include <QThreadPool>

#include <functional>
#include <string>
#include <string_view>

namespace {

// Below this many items freeing a group costs less than handing it over.
constexpr int kFreedInPlace = 256;

// The last holder is usually the GUI thread (the page lets go of the previous group): freeing tens of thousands of
// items is left to the thread pool.
void release(SharedOutboundGroup* shared) {
    if (shared->group.items_size() < kFreedInPlace) {
        delete shared;
        return;
    }
    QThreadPool::globalInstance()->start([shared] { delete shared; });
}

} // namespace

OutboundGroupHandle shareOutboundGroup(kcore::OutboundGroup group) {
    std::shared_ptr<SharedOutboundGroup> shared(new SharedOutboundGroup, release);
    shared->group.Swap(&group);
    shared->fingerprints.reserve(static_cast<std::size_t>(shared->group.items_size()));
    // OutboundInfo has no map fields, so equal items encode to equal bytes.
    std::string encoding;
    for (const auto& item : shared->group.items()) {
        item.SerializeToString(&encoding);
        shared->fingerprints.push_back(std::hash<std::string_view>{}(encoding));
    }
    return shared;
}

OutboundGroupHandle shareFirstGroup(kcore::OutboundGroupList list) {
    if (list.items_size() == 0)
        return nullptr;
    return shareOutboundGroup(std::move(*list.mutable_items(0)));
}
