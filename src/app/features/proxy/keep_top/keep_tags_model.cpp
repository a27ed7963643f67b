/*
 * Derives what the hand-picking dialog shows from the profile's entries, the user's choices and
 * the latest live group. Operations copy the choices, change the copy and pass it to replace(),
 * which runs a full rebuild(); setGroup() does the same for live data. The filter checks passes(),
 * hasStatus() and countryEntry() read lookup tables held as members, so rebuild() fills those
 * tables before it filters, sorts and counts. The live table points into the held group, so its
 * pointers are valid only until the next setGroup().
 */
#include "features/proxy/keep_top/keep_tags_model.h"

#include "features/proxy/keep_top/keep_top_counts.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_sorting.h"
#include "features/proxy/model/regions.h"

#include <QMap>

#include <algorithm>

namespace {

// Fewer proxies than this make a region rare: rare regions are offered in bundles of four.
constexpr int rareBelow = 3;
constexpr int bundleSize = 4;

// The facet counts: every selected value listed (0 when gone), by count descending, then value.
std::vector<FacetOption> countedOptions(const QStringList& values, const QStringList& selected) {
    // QMap iterates in key order, which settles ties once the stable sort below orders by count
    // alone. With values DE, FR, FR, US and with US, NL selected, the result is FR 2, DE 1, US 1,
    // NL 0.
    QMap<QString, int> counts;
    for (const auto& value : selected)
        counts.insert(value, 0);
    for (const auto& value : values)
        ++counts[value];
    std::vector<FacetOption> options;
    options.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        options.push_back({it.key(), it.value()});
    std::ranges::stable_sort(options, [](const FacetOption& a, const FacetOption& b) { return a.count > b.count; });
    return options;
}

} // namespace

QString protocolName(const QString& type) {
    static const QHash<QString, QString> names{
        {"shadowsocks", "Shadowsocks"}, {"shadowsocksr", "ShadowsocksR"}, {"vless", "VLESS"},
        {"vmess", "VMess"},             {"trojan", "Trojan"},             {"naive", "Naive"},
        {"wireguard", "WireGuard"},     {"hysteria", "Hysteria"},         {"hysteria2", "Hysteria2"},
        {"tuic", "TUIC"},               {"anytls", "AnyTLS"},             {"shadowtls", "ShadowTLS"},
        {"ssh", "SSH"},                 {"tor", "Tor"},                   {"socks", "SOCKS"},
        {"http", "HTTP"},               {"warp", "WARP"},                 {"masque", "MASQUE"},
        {"psiphon", "Psiphon"},         {"mieru", "Mieru"},               {"awg", "Awg"},
        {"dnstt", "DNSTT"},             {"xray", "xray"},                 {"", "?"}};
    // The table wins over the fallback, which is how "xray" stays in lower case instead of
    // becoming "Xray".
    if (const auto it = names.constFind(type); it != names.cend())
        return *it;
    return type.left(1).toUpper() + type.mid(1);
}

// The sort delay steps in only when the test delay is exactly 0. A non-zero test delay that is not
// valid gives 0, so the sort delay does not hide that result.
qint64 pickDelayOf(const kcore::OutboundInfo& info) {
    if (isValidDelay(info.url_test_delay()))
        return info.url_test_delay();
    if (info.url_test_delay() == 0 && isValidDelay(info.sort_delay()))
        return info.sort_delay();
    return 0;
}

kcore::OutboundInfo pickRowInfo(const kcore::OutboundInfo& info) {
    kcore::OutboundInfo shown = info;
    if (!info.resting() && !info.upload_speed_cached() && !info.download_speed_cached())
        return shown;
    // The test delay is taken here without a validity check: test 0 and sort 120 shows 120, while
    // test 90 and sort 120 stays 90.
    if (info.resting())
        shown.set_url_test_delay(info.url_test_delay() > 0 ? info.url_test_delay() : info.sort_delay());
    shown.set_resting(false);
    shown.set_upload_speed_cached(false);
    shown.set_download_speed_cached(false);
    return shown;
}

// Needs the outbound as the core sent it. pickRowInfo() clears the resting mark, so its result
// would show the delay area for every loaded tag.
bool pickRowShowsDelay(const kcore::OutboundInfo& info, bool loaded) {
    const qint64 delay = info.url_test_delay() > 0 ? info.url_test_delay() : info.sort_delay();
    return loaded && !(info.resting() && delay == 0);
}

KeepTagsModel::KeepTagsModel(std::vector<ProxyEntry> entries, const QStringList& savedTags) {
    allTags_.reserve(qsizetype(entries.size()));
    for (const auto& entry : entries) {
        allTags_.append(entry.tag);
        protocolOf_.insert(entry.tag, protocolName(entry.type));
    }
    // A tag that occurs twice keeps the later position, since insert overwrites.
    for (int i = 0; i < allTags_.size(); ++i)
        orderOf_.insert(allTags_.at(i), i);
    // The order table doubles as the set of known tags, so it has to be filled by now. Saved tags
    // the profile does not have are dropped, and repeated ones are taken once.
    for (const auto& tag : savedTags) {
        if (orderOf_.contains(tag) && !choices_.chosen.contains(tag))
            choices_.chosen.append(tag);
    }
    rebuild();
}

// The rebuild has to follow at once: until it clears the live table, those pointers refer to the
// group just released.
void KeepTagsModel::setGroup(std::shared_ptr<const kcore::OutboundGroup> group) {
    group_ = std::move(group);
    rebuild();
}

kcore::OutboundInfo KeepTagsModel::info(const QString& tag) const {
    if (const auto* live = live_.value(tag))
        return *live;
    // A tag that is not loaded gets no delay, so it sorts behind measured rows by ping. Its type
    // holds the display name, such as "VLESS", not the raw type.
    kcore::OutboundInfo placeholder;
    placeholder.set_tag(tag.toStdString());
    placeholder.set_tag_display(tagName(tag).toStdString());
    placeholder.set_type(protocolOf(tag).toStdString());
    return placeholder;
}

// Without a connection no tag is paused; otherwise a tag is paused when the live group does not
// carry it.
bool KeepTagsModel::paused(const QString& tag) const {
    return view_.isLive && !live_.contains(tag);
}

bool KeepTagsModel::hasStatus(const QString& tag, KeepTagsStatus status) const {
    if (status == KeepTagsStatus::paused)
        return paused(tag);
    // While not connected, each tag counts as answering, so the default answering filter does not
    // empty the list.
    if (!view_.isLive)
        return true;
    const auto* live = live_.value(tag);
    // A loaded tag without a usable delay is neither answering nor paused, so it fails both status
    // filters.
    return live && pickDelayOf(*live) > 0;
}

// A code that belongs to no bundle stands for itself, so the result can be compared directly with
// the keys in the country pick.
QString KeepTagsModel::countryEntry(const QString& tag) const {
    const auto code = countryCodes_.constFind(tag);
    if (code == countryCodes_.cend())
        return QStringLiteral("*");
    return bundleOf_.value(*code, *code);
}

// Facets combine with "and", the picks inside one facet with "or", and an empty pick lets
// everything through. The query applies whichever facet is skipped.
bool KeepTagsModel::passes(const QString& tag, std::optional<KeepTagsFacet> skip) const {
    if (!trimmedQuery_.isEmpty() && !tag.toLower().contains(trimmedQuery_))
        return false;
    // An empty optional differs from every facet, so without a skip all the checks run.
    if (skip != KeepTagsFacet::country && !choices_.countryPick.isEmpty() &&
        !choices_.countryPick.contains(countryEntry(tag)))
        return false;
    if (skip != KeepTagsFacet::protocol && !choices_.protocolPick.isEmpty() &&
        !choices_.protocolPick.contains(protocolOf(tag)))
        return false;
    if (skip == KeepTagsFacet::status || choices_.statusPick.isEmpty())
        return true;
    return std::ranges::any_of(choices_.statusPick, [&](KeepTagsStatus status) { return hasStatus(tag, status); });
}

QString KeepTagsModel::countrySearchText(const QString& entry) const {
    // A bundle is searchable by each of its members: "+0" holding SE and NO gives the codes and
    // names of both.
    const QStringList codes = view_.bundleMembers.contains(entry) ? view_.bundleMembers.value(entry) : QStringList{entry};
    QStringList pieces;
    for (const auto& code : codes)
        pieces.append(code + u' ' + countryName(code).value_or(QString()));
    return pieces.join(u' ');
}

// Tags without live info are left out, so nothing is ranked while not connected.
QStringList KeepTagsModel::fastestOf(const QStringList& tags, int count) const {
    std::vector<const kcore::OutboundInfo*> live;
    for (const auto& tag : tags) {
        if (const auto* info = live_.value(tag))
            live.push_back(info);
    }
    return fastestProxies(live, count);
}

QStringList KeepTagsModel::untestedLoaded() const {
    QStringList tags;
    for (const auto& tag : allTags_) {
        const auto* live = live_.value(tag);
        // The status facet is skipped because the answering filter would drop the very tags wanted
        // here; query, country and protocol still narrow the list.
        if (live && live->url_test_delay() == 0 && passes(tag, KeepTagsFacet::status))
            tags.append(tag);
    }
    return tags;
}

void KeepTagsModel::toggle(const QString& tag) {
    KeepTagsChoices next = choices_;
    if (next.chosen.contains(tag))
        next.chosen.removeAll(tag);
    else
        next.chosen.append(tag);
    replace(std::move(next));
}

// Only adds: chosen tags that the filters hide stay chosen.
void KeepTagsModel::selectAll() {
    KeepTagsChoices next = choices_;
    for (const auto& tag : view_.shown) {
        if (!next.chosen.contains(tag))
            next.chosen.append(tag);
    }
    replace(std::move(next));
}

// Unlike selectAll(), this replaces the whole selection, hidden tags included.
void KeepTagsModel::selectFastest() {
    KeepTagsChoices next = choices_;
    next.chosen = fastestOf(view_.shown);
    replace(std::move(next));
}

void KeepTagsModel::clear() {
    KeepTagsChoices next = choices_;
    next.chosen.clear();
    replace(std::move(next));
}

void KeepTagsModel::setSort(KeepTagsSort sort) {
    KeepTagsChoices next = choices_;
    next.sort = sort;
    replace(std::move(next));
}

void KeepTagsModel::setQuery(QString query) {
    KeepTagsChoices next = choices_;
    next.query = std::move(query);
    replace(std::move(next));
}

void KeepTagsModel::setCountryPick(QStringList pick) {
    KeepTagsChoices next = choices_;
    next.countryPick = std::move(pick);
    replace(std::move(next));
}

void KeepTagsModel::setProtocolPick(QStringList pick) {
    KeepTagsChoices next = choices_;
    next.protocolPick = std::move(pick);
    replace(std::move(next));
}

// Switching the last status off leaves an empty pick, which passes() takes as no status filter.
// The rebuild is done before the return, so the caller can ask untestedLoaded() right away.
bool KeepTagsModel::flipStatus(KeepTagsStatus status) {
    KeepTagsChoices next = choices_;
    const bool had = next.statusPick.contains(status);
    if (had)
        next.statusPick.removeAll(status);
    else
        next.statusPick.append(status);
    replace(std::move(next));
    return !had && status == KeepTagsStatus::answering;
}

void KeepTagsModel::switchShowChosen() {
    KeepTagsChoices next = choices_;
    next.showChosen = !next.showChosen;
    replace(std::move(next));
}

// Walks the profile's tags rather than the chosen ones, which puts the result in profile order
// whatever order the user clicked in.
QStringList KeepTagsModel::result() const {
    QStringList tags;
    for (const auto& tag : allTags_) {
        if (choices_.chosen.contains(tag) && !tags.contains(tag))
            tags.append(tag);
    }
    return tags;
}

void KeepTagsModel::replace(KeepTagsChoices next) {
    choices_ = std::move(next);
    rebuild();
}

void KeepTagsModel::sortShown(QStringList& shown) const {
    // Breaks ties, so that rows with equal values keep their profile order.
    const auto byOrder = [this](const QString& a, const QString& b) { return orderOf_.value(a) < orderOf_.value(b); };
    switch (choices_.sort) {
    // Nothing to do: rebuild() collects the shown tags in profile order.
    case KeepTagsSort::profile:
        return;
    case KeepTagsSort::ping:
        std::ranges::stable_sort(shown, [&](const QString& a, const QString& b) {
            const qint64 delayA = pickDelayOf(info(a));
            const qint64 delayB = pickDelayOf(info(b));
            // Rows without a delay go last instead of counting as 0 ms: delays 0, 300 and 120 come
            // out as 120, 300, 0.
            if ((delayA > 0) != (delayB > 0))
                return delayA > 0;
            if (delayA > 0 && delayA != delayB)
                return delayA < delayB;
            return byOrder(a, b);
        });
        return;
    case KeepTagsSort::download:
    case KeepTagsSort::upload: {
        const bool uploadFirst = choices_.sort == KeepTagsSort::upload;
        std::ranges::stable_sort(shown, [&](const QString& a, const QString& b) {
            const int order = compareBySpeeds(info(a), info(b), uploadFirst);
            return order != 0 ? order < 0 : byOrder(a, b);
        });
        return;
    }
    }
}

// The order of the steps matters: lookup tables first, then the filtered and sorted list, then the
// facet counts, and last the lists that depend on what is shown.
void KeepTagsModel::rebuild() {
    KeepTagsView next;
    live_.clear();
    if (group_) {
        for (const auto& item : group_->items()) {
            if (!item.is_group())
                live_.insert(QString::fromStdString(item.tag()), &item);
        }
    }
    // A group without a single plain outbound counts as not connected.
    next.isLive = group_ && !live_.isEmpty();
    // Set ahead of the rest of the view because paused() and hasStatus() read it from view_ during
    // the filtering below; the old value would filter by the previous connection state.
    view_.isLive = next.isLive;

    countryCodes_.clear();
    QHash<QString, int> countryCounts;
    for (const auto& tag : allTags_) {
        std::optional<QString> code;
        if (const auto* live = live_.value(tag)) {
            // The country looked up for the outbound wins over the one read from the tag, but only
            // as a two-character code; otherwise the tag decides.
            const QString looked = QString::fromStdString(live->ipinfo().country_code()).toUpper();
            if (looked.size() == 2)
                code = looked;
        }
        if (!code)
            code = countryOf(tag);
        if (code) {
            countryCodes_.insert(tag, *code);
            ++countryCounts[*code];
        }
    }
    // The counts cover all tags, not just the filtered ones, so a change of filter does not move a
    // country in or out of a bundle.
    std::vector<std::pair<QString, int>> rare;
    for (auto it = countryCounts.cbegin(); it != countryCounts.cend(); ++it) {
        if (it.value() < rareBelow)
            rare.emplace_back(it.key(), it.value());
    }
    // Hash iteration has no fixed order, so the sort makes the bundles repeatable for the same
    // counts.
    std::ranges::sort(rare, [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    bundleOf_.clear();
    for (std::size_t k = 0; k < rare.size(); ++k) {
        // With NO 2, SE 2, AT 1, BE 1 and CZ 1, the first four share "+0" and CZ gets "+1".
        const QString key = u'+' + QString::number(k / bundleSize);
        bundleOf_.insert(rare[k].first, key);
        next.bundleMembers[key].append(rare[k].first);
    }
    view_.bundleMembers = next.bundleMembers;

    // Lower-cased once here, since passes() compares it with the lower-cased tag.
    trimmedQuery_ = choices_.query.trimmed().toLower();
    for (const auto& tag : allTags_) {
        // With showChosen on, a chosen tag stays in the list even when it fails the filters.
        if (passes(tag) || (choices_.showChosen && choices_.chosen.contains(tag)))
            next.shown.append(tag);
    }
    sortShown(next.shown);

    QStringList protocols;
    QStringList countries;
    for (const auto& tag : allTags_) {
        // Each facet is counted with its own pick left out but the others applied. With DE picked,
        // an FR option with three proxies still shows 3 instead of dropping to 0.
        if (passes(tag, KeepTagsFacet::status)) {
            if (hasStatus(tag, KeepTagsStatus::answering))
                ++next.answeringCount;
            if (hasStatus(tag, KeepTagsStatus::paused))
                ++next.asleepCount;
        }
        if (passes(tag, KeepTagsFacet::protocol))
            protocols.append(protocolOf(tag));
        if (passes(tag, KeepTagsFacet::country))
            countries.append(countryEntry(tag));
    }
    next.protocolOptions = countedOptions(protocols, choices_.protocolPick);
    auto counted = countedOptions(countries, choices_.countryPick);
    const auto group = [](const FacetOption& option) {
        return option.key == QLatin1String("*") ? 2 : option.key.startsWith(u'+') ? 1 : 0;
    };
    // A stable sort by group alone keeps the count order inside the codes and inside the bundles.
    std::ranges::stable_sort(counted, {}, group);
    next.countryOptions = std::move(counted);

    const QSet<QString> shownSet(next.shown.cbegin(), next.shown.cend());
    for (const auto& tag : allTags_) {
        const bool chosen = choices_.chosen.contains(tag);
        if (chosen && live_.contains(tag))
            next.chosenLive.append(tag);
        // Stays empty while showChosen is on, because every chosen tag is then shown.
        if (chosen && !shownSet.contains(tag))
            next.hiddenChosen.append(tag);
        // Counts across the whole profile, while asleepCount covers only tags that pass the query,
        // country and protocol filters.
        if (next.isLive && !live_.contains(tag))
            ++next.pausedCount;
    }
    // Follows the order on screen, whereas chosenLive above is in profile order.
    for (const auto& tag : next.shown) {
        if (live_.contains(tag))
            next.shownLive.append(tag);
    }
    view_ = std::move(next);
}

// The edges belong to the middle band: 799 is good, 800 and 1499 are medium, 1500 is slow.
QRgb pingColor(qint64 delay, bool dark) {
    if (delay < 800)
        return dark ? 0xFF8BC34A : 0xFF4CAF50;
    if (delay > 1499)
        return dark ? 0xFFFF5252 : 0xFFF44336;
    return dark ? 0xFFFF9800 : 0xFFFF6E40;
}
