#include "features/proxy/model/proxy_sorting.h"

#include "features/proxy/model/outbound_rules.h"

#include <algorithm>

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

void sortOutbounds(std::vector<OutboundRow>& rows, const std::string& selected, ProxiesSort sort,
                   const std::optional<PickedSlot>& picked) {
    // Sorting the rows moves no message.
    const auto groupsFirst = [](const kcore::OutboundInfo& a, const kcore::OutboundInfo& b) {
        return a.is_group() != b.is_group() ? (a.is_group() ? -1 : 1) : 0;
    };
    const auto by = [&](auto compare) {
        std::stable_sort(rows.begin(), rows.end(), [&](const OutboundRow& a, const OutboundRow& b) {
            if (const int first = groupsFirst(*a.item, *b.item))
                return first < 0;
            return compare(*a.item, *b.item) < 0;
        });
    };
    switch (sort) {
    case ProxiesSort::unsorted:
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

    if (!picked || selected != picked->tag.toStdString())
        return;
    const std::string tag = picked->tag.toStdString();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const OutboundRow& row) { return row.item->tag() == tag; });
    if (found == rows.end())
        return;
    const auto begin = rows.begin();
    const int from = static_cast<int>(found - begin);
    const int to = std::min(picked->position, static_cast<int>(rows.size()) - 1);
    if (to < from)
        std::rotate(begin + to, found, found + 1);
    else if (to > from)
        std::rotate(found, found + 1, begin + to + 1);
}

void sortOutbounds(kcore::OutboundGroup& group, ProxiesSort sort, const std::optional<PickedSlot>& picked) {
    auto* items = group.mutable_items();
    std::vector<OutboundRow> rows;
    rows.reserve(static_cast<std::size_t>(items->size()));
    for (const auto& item : *items)
        rows.push_back({&item, 0});
    sortOutbounds(rows, group.selected(), sort, picked);
    // The same items in the new order: a permutation of the field's own pointers.
    auto slot = items->pointer_begin();
    for (const auto& row : rows)
        *slot++ = const_cast<kcore::OutboundInfo*>(row.item);
}
