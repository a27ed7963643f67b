#include "features/proxy/model/shown_group.h"

ShownGroup::ShownGroup(OutboundGroupHandle source)
    : source_(std::move(source))
    , selected_(source_->group.selected()) {
    const auto& items = source_->group.items();
    rows_.reserve(static_cast<std::size_t>(items.size()));
    for (int i = 0; i < items.size(); ++i)
        rows_.push_back({&items.Get(i), source_->fingerprints[static_cast<std::size_t>(i)], i});
}

ShownGroup::ShownGroup(OutboundGroupHandle source, ProxiesSort sort, const std::optional<PickedSlot>& picked)
    : ShownGroup(std::move(source)) {
    sortOutbounds(rows_, selected_, sort, picked);
}

ShownGroup ShownGroup::withSelected(std::string tag) const {
    ShownGroup marked = *this;
    marked.selected_ = std::move(tag);
    return marked;
}

std::shared_ptr<const kcore::OutboundGroup> ShownGroup::message() const {
    return {source_, &source_->group};
}
