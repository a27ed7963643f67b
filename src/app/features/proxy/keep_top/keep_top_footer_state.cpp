/*
 * Works out, from the keep settings, the proxy count and the group's items, what the keep-top card
 * shows. keepTopFooterState settles the flags first, since the target, the numbers and finally the
 * mode are built on them. The other functions supply single figures, and nothing is kept between
 * calls.
 */
#include "features/proxy/keep_top/keep_top_footer_state.h"

#include <algorithm>

KeepTopFooterState keepTopFooterState(const KeepTopFooterInput& in, const OutboundItems& items) {
    KeepTopFooterState s;
    const std::int64_t k = in.keep;
    s.chosenMode = !in.tags.isEmpty() && in.runningCount < in.total;
    // With keep -1 and regions {"DE"} this is true; with keep -1 and no regions it is false.
    s.workingMode = k == -2 || (k <= 0 && !in.regions.isEmpty());
    s.limited = s.chosenMode || s.workingMode || (k >= 1 && k < in.total);
    s.visible = s.limited || in.offers;
    s.pickingNow = s.limited && !s.chosenMode && in.picking;
    s.shownRunning = !s.limited || s.pickingNow ? in.total : in.runningCount;
    s.target = s.chosenMode || k <= 0 ? 0 : int(std::min<std::int64_t>(k, in.total));
    s.isShort = !s.pickingNow && s.target > in.runningCount;
    s.tested = testedCounts(items);
    s.faster = s.chosenMode || s.pickingNow ? 0 : fasterOutsideRegions(items, in.regions);
    // With 40 proxies, 12 working and 3 failed, 25 are left while picking. The floor of 0 covers
    // items that outnumber total.
    s.bigNumber = s.pickingNow ? std::max(0, in.total - s.tested.working - s.tested.failed) : s.shownRunning;
    s.sleeping = s.pickingNow ? 0 : std::max(0, in.total - s.shownRunning);
    // The order decides: keep 10 of 40 with 7 running is shortOf, although it would also pass as
    // top.
    if (s.chosenMode)
        s.mode = KeepTopFooterState::Mode::chosen;
    else if (s.isShort)
        s.mode = KeepTopFooterState::Mode::shortOf;
    else if (s.target > 0 && s.limited)
        s.mode = KeepTopFooterState::Mode::top;
    else if (s.workingMode)
        s.mode = KeepTopFooterState::Mode::working;
    else
        s.mode = KeepTopFooterState::Mode::all;
    return s;
}

int keepTopRunningCount(const OutboundItems& items) {
    return int(std::ranges::count_if(items, [](const kcore::OutboundInfo& item) {
        return !item.resting() && item.tag() != "lowest" && item.tag() != "balance";
    }));
}

double runBarShare(int n, int total) {
    if (n < 1 || total < 1)
        return 0;
    // 1 of 200 is 0.005 and is raised to 0.025, so the bar stays visible.
    return std::clamp(double(n) / total, 0.025, 1.0);
}

int retestLeft(const QHash<QString, qint64>& marks, const OutboundItems& items) {
    QHash<QString, qint64> times;
    for (const auto& item : items)
        times.insert(QString::fromStdString(item.tag()), item.url_test_time().seconds());
    int left = 0;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const auto time = times.constFind(it.key());
        // A mark whose tag has left the items is not counted as waiting.
        if (time != times.cend() && *time == it.value())
            ++left;
    }
    return left;
}

bool keepTopActionOn(std::int64_t keep, const QStringList& tags, int total) {
    return !tags.isEmpty() || keep == -2 || (keep >= 1 && keep < total);
}
