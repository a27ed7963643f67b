#include "features/proxy/model/proxy_sorting.h"

#include "features/proxy/model/outbound_rules.h"

#include <algorithm>
#include <initializer_list>

namespace {

int speedTier(qint64 speed, bool cached) {
    if (speed <= 0)
        return 2;
    return cached ? 1 : 0;
}

int compareSpeed(qint64 a, bool aCached, qint64 b, bool bCached) {
    const int ta = speedTier(a, aCached);
    const int tb = speedTier(b, bCached);
    if (ta != tb)
        return ta < tb ? -1 : 1;
    if (a <= 0 || a == b)
        return 0;
    return a > b ? -1 : 1;
}

// 0 sorts after every other delay; two zeros are equal.
int compareSortDelay(qint32 a, qint32 b) {
    if (a == b)
        return 0;
    if (a == 0)
        return 1;
    if (b == 0)
        return -1;
    return a < b ? -1 : 1;
}

std::optional<qint32> delayOf(const kcore::OutboundInfo& item) {
    if (isValidDelay(item.url_test_delay()))
        return item.url_test_delay();
    if (item.url_test_delay() == 0 && isValidDelay(item.sort_delay()))
        return item.sort_delay();
    return std::nullopt;
}

template <typename Range>
QStringList fastestOf(const Range& items, int n) {
    std::vector<std::pair<qint32, const kcore::OutboundInfo*>> timed;
    for (const auto* item : items) {
        if (const auto delay = delayOf(*item))
            timed.emplace_back(*delay, item);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList tags;
    for (int i = 0; i < n && i < static_cast<int>(timed.size()); ++i)
        tags << QString::fromStdString(timed[static_cast<std::size_t>(i)].second->tag());
    return tags;
}

} // namespace

int compareBySpeeds(const kcore::OutboundInfo& a, const kcore::OutboundInfo& b, bool uploadFirst) {
    const int upload = compareSpeed(a.upload_speed(), a.upload_speed_cached(), b.upload_speed(), b.upload_speed_cached());
    const int download =
        compareSpeed(a.download_speed(), a.download_speed_cached(), b.download_speed(), b.download_speed_cached());
    if (const int first = uploadFirst ? upload : download)
        return first;
    if (const int second = uploadFirst ? download : upload)
        return second;
    const bool aValid = isValidDelay(a.url_test_delay());
    const bool bValid = isValidDelay(b.url_test_delay());
    if (aValid != bValid)
        return aValid ? -1 : 1;
    if (!aValid || a.url_test_delay() == b.url_test_delay())
        return 0;
    return a.url_test_delay() < b.url_test_delay() ? -1 : 1;
}

QStringList fastestProxies(const google::protobuf::RepeatedPtrField<kcore::OutboundInfo>& items, int n) {
    std::vector<const kcore::OutboundInfo*> pointers;
    pointers.reserve(static_cast<std::size_t>(items.size()));
    for (const auto& item : items)
        pointers.push_back(&item);
    return fastestOf(pointers, n);
}

QStringList fastestProxies(const std::vector<const kcore::OutboundInfo*>& items, int n) {
    return fastestOf(items, n);
}

namespace {

// Calls `use` with the order of the sort mode as a less-than on rows: groups first (but when unsorted), the mode's
// comparison, then the place in the core's group, which is the order a stable sort of rows in the core's order gives.
template <typename Use> void withRowOrder(ProxiesSort sort, Use&& use) {
    const auto groupsFirst = [](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
        return a.is_group() != b.is_group() ? (a.is_group() ? -1 : 1) : 0;
    };
    const auto by = [&](auto compare) {
        use([groupsFirst, compare](const OutboundRow& a, const OutboundRow& b) {
            if (const int first = groupsFirst(*a.item, *b.item))
                return first < 0;
            if (const int second = compare(*a.item, *b.item))
                return second < 0;
            return a.source < b.source;
        });
    };
    switch (sort) {
    case ProxiesSort::unsorted:
        use([](const OutboundRow& a, const OutboundRow& b) { return a.source < b.source; });
        break;
    case ProxiesSort::name:
        by([](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
            // Code unit by code unit, as the texts are compared where the order is defined.
            return QString::fromStdString(a.tag()).compare(QString::fromStdString(b.tag()));
        });
        break;
    case ProxiesSort::delay:
        by([](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
            return compareSortDelay(a.sort_delay(), b.sort_delay());
        });
        break;
    case ProxiesSort::usage:
        by([](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
            const qint64 usedA = a.upload() + a.download();
            const qint64 usedB = b.upload() + b.download();
            return usedA == usedB ? 0 : usedA > usedB ? -1 : 1;
        });
        break;
    case ProxiesSort::upload:
        by([](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) { return compareBySpeeds(a, b, true); });
        break;
    case ProxiesSort::download:
        by([](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) { return compareBySpeeds(a, b, false); });
        break;
    }
}

// Puts the picked outbound back at the position where it was picked while it is still the group's choice. `hints`
// are rows that may be it (checked by tag before use, none: no item); without a right one the rows are searched by
// tag.
// Returns the core place of the row put back, -1 for none.
int holdPicked(std::vector<OutboundRow>& rows, const std::string& selected, const std::optional<PickedSlot>& picked,
               std::initializer_list<OutboundRow> hints = {}) {
    if (!picked || rows.empty())
        return -1;
    const std::string tag = picked->tag.toStdString();
    if (selected != tag)
        return -1;
    auto found = rows.end();
    for (const OutboundRow& hint : hints) {
        if (hint.item && hint.item->tag() == tag) {
            found = std::find_if(rows.begin(), rows.end(),
                                 [&](const OutboundRow& row) { return row.source == hint.source; });
            break;
        }
    }
    if (found == rows.end())
        found = std::find_if(rows.begin(), rows.end(), [&](const OutboundRow& row) { return row.item->tag() == tag; });
    if (found == rows.end())
        return -1;
    const int source = found->source;
    const auto begin = rows.begin();
    const int from = static_cast<int>(found - begin);
    const int to = std::min(picked->position, static_cast<int>(rows.size()) - 1);
    if (to < from)
        std::rotate(begin + to, found, found + 1);
    else if (to > from)
        std::rotate(found, found + 1, begin + to + 1);
    return source;
}

} // namespace

int sortOutbounds(std::vector<OutboundRow>& rows, const std::string& selected, ProxiesSort sort,
                  const std::optional<PickedSlot>& picked) {
    // Sorting the rows moves no message. In the core's order already when unsorted.
    if (sort != ProxiesSort::unsorted)
        withRowOrder(sort, [&](auto less) { std::stable_sort(rows.begin(), rows.end(), less); });
    return holdPicked(rows, selected, picked);
}

std::optional<int> resortOutbounds(std::vector<OutboundRow>& rows, const std::vector<OutboundRow>& shown,
                                   int shownHeld, const std::string& selected, ProxiesSort sort,
                                   const std::optional<PickedSlot>& picked) {
    const std::size_t count = rows.size();
    if (shown.size() != count)
        return std::nullopt;
    // One walk over the rows in their shown order: a row whose item is unchanged keeps its order among the kept
    // rows; a changed one (and the held pick) is placed again.
    std::vector<char> seen(count, 0);
    std::vector<OutboundRow> still;
    still.reserve(count);
    std::vector<OutboundRow> changed;
    for (const OutboundRow& was : shown) {
        const auto source = static_cast<std::size_t>(was.source);
        if (was.source < 0 || source >= count || seen[source])
            return std::nullopt;
        seen[source] = 1;
        const OutboundRow& now = rows[source];
        // An equal fingerprint is an equal encoding: the same outbound with the same sort keys.
        if (now.fingerprint == was.fingerprint && was.source != shownHeld) {
            still.push_back(now);
            still.back().resting = was.resting;
            continue;
        }
        if (now.item->tag() != was.item->tag())
            return std::nullopt;
        changed.push_back(now);
        changed.back().resting = now.item->resting();
    }
    std::vector<OutboundRow> sorted;
    sorted.reserve(count);
    withRowOrder(sort, [&](auto less) {
        // Each changed row goes where a binary search among the kept rows puts it: few items are visited.
        std::sort(changed.begin(), changed.end(), less);
        auto from = still.begin();
        for (const OutboundRow& row : changed) {
            const auto at = std::partition_point(from, still.end(), [&](const OutboundRow& k) { return less(k, row); });
            sorted.insert(sorted.end(), from, at);
            sorted.push_back(row);
            from = at;
        }
        sorted.insert(sorted.end(), from, still.end());
    });
    // Where the held row may be: the row held before, or the row shown at the picked position (a pick just made).
    const OutboundRow wasHeld =
        shownHeld >= 0 && static_cast<std::size_t>(shownHeld) < count ? rows[static_cast<std::size_t>(shownHeld)]
                                                                        : OutboundRow{};
    const OutboundRow atPickedPlace =
        picked && picked->position >= 0 && static_cast<std::size_t>(picked->position) < count
            ? rows[static_cast<std::size_t>(shown[static_cast<std::size_t>(picked->position)].source)]
            : OutboundRow{};
    rows = std::move(sorted);
    return holdPicked(rows, selected, picked, {wasHeld, atPickedPlace});
}

void sortOutbounds(kcore::OutboundGroup& group, ProxiesSort sort, const std::optional<PickedSlot>& picked) {
    auto* items = group.mutable_items();
    std::vector<OutboundRow> rows;
    rows.reserve(static_cast<std::size_t>(items->size()));
    for (const auto& item : *items)
        rows.push_back({&item, 0, static_cast<int>(rows.size())});
    sortOutbounds(rows, group.selected(), sort, picked);
    // The same items in the new order: a permutation of the field's own pointers.
    auto slot = items->pointer_begin();
    for (const auto& row : rows)
        *slot++ = const_cast<kcore::OutboundInfo*>(row.item);
}
