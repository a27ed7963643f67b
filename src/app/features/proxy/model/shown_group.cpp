/*
 * Holds a shared core group together with its rows in display order. The rows point into the
 * group's items, so source_ has to live as long as they do.
 */
#include "features/proxy/model/shown_group.h"

namespace {

// The rows in the core's order; their resting flags are left to the caller.
std::vector<OutboundRow> coreRows(const SharedOutboundGroup& source) {
    const auto& items = source.group.items();
    std::vector<OutboundRow> rows;
    rows.reserve(static_cast<std::size_t>(items.size()));
    // Relies on one fingerprint per item at the same index.
    for (int i = 0; i < items.size(); ++i)
        rows.push_back({&items.Get(i), source.fingerprints[static_cast<std::size_t>(i)], i});
    return rows;
}

void readResting(std::vector<OutboundRow>& rows) {
    for (auto& row : rows)
        row.resting = row.item->resting();
}

} // namespace

// source_ is declared first, so the later initialisers can read it after the move.
ShownGroup::ShownGroup(OutboundGroupHandle source)
    : source_(std::move(source))
    , selected_(source_->group.selected())
    , rows_(coreRows(*source_)) {
    readResting(rows_);
}

ShownGroup::ShownGroup(OutboundGroupHandle source, ProxiesSort sort, const std::optional<PickedSlot>& picked,
                       const ShownGroup* previous)
    : source_(std::move(source))
    , selected_(source_->group.selected())
    , rows_(coreRows(*source_))
    , sort_(sort) {
    if (previous && previous->sort_ == sort) {
        // Placing only the changed rows can fail and give none; then the full sort below takes
        // over.
        if (const auto held = resortOutbounds(rows_, previous->rows_, previous->held_, selected_, sort, picked)) {
            held_ = *held;
            return;
        }
    }
    readResting(rows_);
    held_ = sortOutbounds(rows_, selected_, sort, picked);
}

ShownGroup ShownGroup::withSelected(std::string tag) const {
    ShownGroup marked = *this;
    // Only the choice changes; the rows keep their order even if the sort depends on it.
    marked.selected_ = std::move(tag);
    return marked;
}

std::shared_ptr<const kcore::OutboundGroup> ShownGroup::message() const {
    // The returned pointer shares ownership with source_ while pointing at its group, so nothing
    // is copied.
    return {source_, &source_->group};
}
