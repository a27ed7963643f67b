#pragma once

#include "features/proxy/model/proxy_sorting.h"
#include "korvanecore/shared_outbound_group.h"

#include <kcore.pb.h>
#include <memory>
#include <ranges>
#include <string>
#include <vector>

// The group the proxies page shows: the core's shared group in the order the user chose. Only the row array is the
// page's own; the items stay in the core's group and are never copied.
class ShownGroup {
public:
    // In the core's order.
    explicit ShownGroup(OutboundGroupHandle source);
    // `previous`, when given, is the group shown before: when it holds the same outbounds in the same sort, only the
    // rows whose item changed are placed again instead of sorting them all.
    ShownGroup(OutboundGroupHandle source, ProxiesSort sort, const std::optional<PickedSlot>& picked,
               const ShownGroup* previous = nullptr);

    // The same rows with `tag` as the group's choice (a pick the core has not reported yet).
    ShownGroup withSelected(std::string tag) const;

    // The core's group in the core's order, shared with it (for watchers that need no order).
    std::shared_ptr<const kcore::OutboundGroup> message() const;
    const std::string& tag() const { return source_->group.tag(); }
    const std::string& selected() const { return selected_; }
    bool keepTopPicking() const { return source_->group.keep_top_picking(); }

    const std::vector<OutboundRow>& rows() const { return rows_; }
    int size() const { return static_cast<int>(rows_.size()); }
    const kcore::OutboundInfo& item(int row) const { return *rows_[static_cast<std::size_t>(row)].item; }
    // The items in the shown order.
    auto items() const {
        return rows_ | std::views::transform([](const OutboundRow& row) -> const kcore::OutboundInfo& {
                   return *row.item;
               });
    }

private:
    OutboundGroupHandle source_;
    std::string selected_;
    std::vector<OutboundRow> rows_;
    ProxiesSort sort_ = ProxiesSort::unsorted;
    // The core's place of the row the sort put back where it was picked, -1 for none.
    int held_ = -1;
};
