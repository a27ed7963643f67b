/*
 * Works out the numbers and lists for keeping the fastest proxies: test results, faster resting
 * proxies, proxies per region, and the counts and regions on offer. The functions keep no state.
 * Where a country is needed, the one looked up for the outbound wins over the one read from its
 * tag, and a delay counts only if isValidDelay() accepts it. The result of countRegions() is what
 * regionCandidates() takes as its list of regions with proxies.
 */
#include "features/proxy/keep_top/keep_top_counts.h"

#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/regions.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

std::optional<QString> lookedUpCountry(const kcore::OutboundInfo& item) {
    const QString code = QString::fromStdString(item.ipinfo().country_code()).toUpper();
    // Other lengths, including an empty code, count as unknown, so that callers fall back to the
    // tag.
    if (code.size() == 2)
        return code;
    return std::nullopt;
}

// The delay the keep-top counts go by: the last test, else the delay the core sorts by.
std::optional<qint64> rankingDelay(const kcore::OutboundInfo& item) {
    if (isValidDelay(item.url_test_delay()))
        return item.url_test_delay();
    // Unlike pickDelayOf(), this also falls back when the test delay is non-zero but not valid.
    if (isValidDelay(item.sort_delay()))
        return item.sort_delay();
    return std::nullopt;
}

} // namespace

TestedCounts testedCounts(const OutboundItems& items) {
    TestedCounts counts;
    for (const auto& item : items) {
        if (item.is_group())
            continue;
        // A valid delay wins over a failed status. Outbounds that are neither valid nor failed are
        // not counted, so the two numbers may add up to less than the total.
        if (isValidDelay(item.url_test_delay()))
            ++counts.working;
        else if (item.status() == kcore::FAILED || item.url_test_delay() >= 65000)
            ++counts.failed;
    }
    return counts;
}

std::optional<QString> regionOfItem(const kcore::OutboundInfo& item) {
    if (auto code = lookedUpCountry(item))
        return code;
    return countryOf(QString::fromStdString(item.tag()));
}

// Counts resting proxies outside the chosen regions that beat the best loaded one. With DE chosen
// and loaded delays 90 and 120, resting FR 70 and US 85 give 2; a resting DE 50 does not count.
int fasterOutsideRegions(const OutboundItems& items, const QStringList& regions) {
    QSet<QString> chosen;
    for (const auto& region : regions)
        chosen.insert(region.toUpper());
    // Without chosen regions nothing lies outside them.
    if (chosen.isEmpty())
        return 0;
    std::optional<qint64> best;
    for (const auto& item : items) {
        if (item.resting() || item.is_group())
            continue;
        if (const auto delay = rankingDelay(item); delay && (!best || *delay < *best))
            best = delay;
    }
    // No loaded proxy has a delay, so there is nothing to beat.
    if (!best)
        return 0;
    int faster = 0;
    for (const auto& item : items) {
        if (!item.resting())
            continue;
        const auto region = regionOfItem(item);
        const auto delay = rankingDelay(item);
        // A proxy of unknown region is left out, as it cannot be said to lie outside.
        if (region && !chosen.contains(*region) && delay && *delay < *best)
            ++faster;
    }
    return faster;
}

std::vector<RegionCount> countRegions(const std::vector<ProxyEntry>& entries, const OutboundItems* items) {
    // Stays empty when items is null; the regions then come from the tags alone.
    QHash<QString, const kcore::OutboundInfo*> live;
    if (items) {
        for (const auto& item : *items)
            live.insert(QString::fromStdString(item.tag()), &item);
    }
    QHash<QString, int> counts;
    std::vector<QString> order;
    for (const auto& entry : entries) {
        std::optional<QString> code;
        if (const auto* item = live.value(entry.tag))
            code = lookedUpCountry(*item);
        if (!code)
            code = countryOf(entry.tag);
        if (!code)
            continue;
        if (!counts.contains(*code))
            order.push_back(*code);
        ++counts[*code];
    }
    std::vector<RegionCount> result;
    result.reserve(order.size());
    for (const auto& code : order)
        result.push_back({code, counts.value(code)});
    // Codes are unique here, so the last comparison settles every tie and the order is repeatable.
    std::ranges::sort(result, [](const RegionCount& a, const RegionCount& b) {
        if (a.count != b.count)
            return a.count > b.count;
        const int rankA = topRegionRank(a.code);
        const int rankB = topRegionRank(b.code);
        if (rankA != rankB)
            return rankA < rankB;
        return a.code < b.code;
    });
    return result;
}

// Offers only counts below the total, and adds the current one if it is missing: total 12 with
// keep 7 gives 3, 5, 7, 10.
QList<std::int64_t> keepCountChoices(int total, std::int64_t keep) {
    QList<std::int64_t> choices;
    for (const std::int64_t n : {3, 5, 10, 20, 50, 100}) {
        if (n < total)
            choices.append(n);
    }
    if (keep >= 1 && keep < total && !choices.contains(keep))
        choices.append(keep);
    std::ranges::sort(choices);
    return choices;
}

std::int64_t dialogStartKeep(std::int64_t keep, int count) {
    // Passed through whatever the count is. Other values must lie between 1 and count - 1: with 20
    // proxies 5 stays, while 0 and 20 become the default.
    if (keep == -2)
        return keep;
    return keep < 1 || keep >= count ? KeepTopProfile::defaultKeep : keep;
}

namespace {

constexpr int regionMatchesShown = 30;

QString regionNameOf(const QString& code) {
    return countryName(code).value_or(code);
}

} // namespace

// The query has to be in lower case already, because it is compared with lower-cased codes and
// names.
QStringList regionCandidates(const std::vector<RegionCount>& countries, const QStringList& selected,
                             const QString& query) {
    QStringList withProxies;
    for (const auto& each : countries)
        withProxies.append(each.code);
    QStringList topWithout;
    for (const char* code : topRegions) {
        if (!withProxies.contains(QLatin1String(code)))
            topWithout.append(QLatin1String(code));
    }
    QStringList result;
    const auto add = [&result](const QString& code) {
        if (!result.contains(code))
            result.append(code);
    };
    if (query.isEmpty()) {
        // Selected codes that neither list below would add come first, so a selection without
        // proxies can still be seen and removed.
        for (const auto& code : selected) {
            if (!withProxies.contains(code) && topRegionRank(code) == int(topRegions.size()))
                add(code);
        }
        for (const auto& code : withProxies)
            add(code);
        for (const auto& code : topWithout)
            add(code);
        return result;
    }
    // The order of the pool decides which matches survive the limit: regions with proxies, then
    // the other top regions, then all countries. Repeated codes are dropped by add().
    QStringList pool = withProxies + topWithout;
    for (const auto& row : countryNames())
        pool.append(QLatin1String(row.code));
    for (const auto& code : pool) {
        if (result.size() >= regionMatchesShown)
            break;
        // "uk" needs its own check, since the code is GB and "united kingdom" does not contain it.
        const bool matches = code.toLower() == query || regionNameOf(code).toLower().contains(query) ||
                             (query == QLatin1String("uk") && code == QLatin1String("GB"));
        if (matches)
            add(code);
    }
    return result;
}
