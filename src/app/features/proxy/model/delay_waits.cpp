/*
 * Tracks how long each shown outbound stays untested and reports the tags whose wait reaches
 * testTimeout. observe and again change the waits and then call schedule, which keeps a single
 * timer for the earliest unfinished wait; expire marks what is due, rearms and calls back.
 */
#include "features/proxy/model/delay_waits.h"

#include "features/proxy/model/outbound_rules.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

DelayWaits::DelayWaits(platform::Clock& clock, std::function<void(const std::vector<std::string>&)> ended)
    : clock_(clock)
    , onEnded_(std::move(ended)) {}

DelayWaits::~DelayWaits() = default;

qint64 DelayWaits::nowMs() const {
    return clock_.now().toMSecsSinceEpoch();
}

void DelayWaits::observe(const std::vector<const kcore::OutboundInfo*>& shown) {
    const qint64 now = nowMs();
    std::unordered_set<std::string> untested;
    for (const auto* info : shown) {
        if (OutboundInfoCard::rowState(*info) != ProxyRowState::untested)
            continue;
        const qint64 seconds = info->url_test_time().seconds();
        // try_emplace leaves an existing wait alone, so repeated calls with the same test time
        // neither restart it nor clear its ended flag.
        auto [wait, added] = waits_.try_emplace(info->tag(), Wait{now, seconds, false});
        // A new test time is a new test.
        if (!added && wait->second.testSeconds != seconds)
            wait->second = Wait{now, seconds, false};
        untested.insert(info->tag());
    }
    std::erase_if(waits_, [&](const auto& entry) { return !untested.contains(entry.first); });
    schedule();
}

void DelayWaits::again(const std::vector<std::string>& tags) {
    const qint64 now = nowMs();
    for (auto& [tag, wait] : waits_) {
        // testSeconds is kept, so the next observe with that same test time does not restart the
        // wait once more.
        if (tags.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end())
            wait = Wait{now, wait.testSeconds, false};
    }
    schedule();
}

bool DelayWaits::ended(const std::string& tag) const {
    const auto found = waits_.find(tag);
    return found != waits_.end() && found->second.ended;
}

void DelayWaits::schedule() {
    qint64 next = std::numeric_limits<qint64>::max();
    for (const auto& [tag, wait] : waits_) {
        if (!wait.ended)
            next = std::min(next, wait.sinceMs + testTimeout.count());
    }
    if (next == std::numeric_limits<qint64>::max()) {
        timer_.reset();
        return;
    }
    // A wait begun at 1000 is due at 31000, so at 5000 the timer gets 26000 ms; an overdue wait is
    // clamped to 0.
    timer_ = clock_.schedule(std::chrono::milliseconds(std::max<qint64>(0, next - nowMs())), [this] { expire(); });
}

void DelayWaits::expire() {
    const qint64 now = nowMs();
    std::vector<std::string> ended;
    for (auto& [tag, wait] : waits_) {
        if (!wait.ended && now - wait.sinceMs >= testTimeout.count()) {
            wait.ended = true;
            ended.push_back(tag);
        }
    }
    // The callback comes last and gets a local list, so it may call observe or again without
    // disturbing the loop above.
    schedule();
    if (!ended.empty() && onEnded_)
        onEnded_(ended);
}
