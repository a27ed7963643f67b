#pragma once

#include "features/proxy/keep_top/profile_proxies.h"

#include <QList>
#include <QString>

#include <google/protobuf/repeated_ptr_field.h>
#include <kcore.pb.h>

#include <cstdint>
#include <optional>
#include <vector>

using OutboundItems = google::protobuf::RepeatedPtrField<kcore::OutboundInfo>;

// A region with the number of a profile's proxies in it.
struct RegionCount {
    QString code;
    int count = 0;

    bool operator==(const RegionCount&) const = default;
};

// The proxies whose last test failed and those that answer, groups left out.
struct TestedCounts {
    int failed = 0;
    int working = 0;

    bool operator==(const TestedCounts&) const = default;
};
TestedCounts testedCounts(const OutboundItems& items);

// The sleeping proxies outside the chosen regions that answered faster than the fastest awake one; 0 without regions.
int fasterOutsideRegions(const OutboundItems& items, const QStringList& regions);

// The region of an item: its looked-up country when that is a code, else the flag in its tag.
std::optional<QString> regionOfItem(const kcore::OutboundInfo& item);

// The regions of a profile's proxies, by count, then topRegions rank, then code. An entry the core reports takes its
// looked-up country; the others (and unknown countries) the flag in their tag; entries with neither are left out.
std::vector<RegionCount> countRegions(const std::vector<ProxyEntry>& entries, const OutboundItems* items);

// The numbers a count menu offers: 3, 5, 10, 20, 50 and 100 below total, plus keep when it lies from 1 to total - 1.
QList<std::int64_t> keepCountChoices(int total, std::int64_t keep);

// The keep the keep-top dialog starts with: -2 stays; anything below 1 or not below count starts at 5.
std::int64_t dialogStartKeep(std::int64_t keep, int count);

// The codes the region menu lists. Without a query: selected codes without proxies outside topRegions, every code
// with proxies, then topRegions without proxies. With one (trimmed, lower-case): of the codes with proxies, then
// topRegions, then every other known code, the first 30 whose code equals it or whose name contains it ("uk" finds GB).
QStringList regionCandidates(const std::vector<RegionCount>& countries, const QStringList& selected,
                             const QString& query);
