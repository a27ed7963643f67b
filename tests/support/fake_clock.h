#pragma once

#include "async/clock.h"

#include <map>
#include <optional>

namespace testsupport {

// A Clock whose time moves only when the test calls advance(); due callbacks run in time order, including ones
// scheduled by other callbacks inside the advanced window. Time is kept as a count of milliseconds, so advancing
// over many timers costs a map step each and no date arithmetic.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)));

    QDateTime now() const override;
    std::unique_ptr<platform::TimerHandle> schedule(std::chrono::milliseconds delay,
                                                    std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    int pendingTimers() const { return static_cast<int>(timers_.size()); }
    // How long until the earliest pending callback is due; none when nothing is pending.
    std::optional<std::chrono::milliseconds> nextDueIn() const {
        if (timers_.empty())
            return std::nullopt;
        return std::chrono::milliseconds(timers_.begin()->first.dueMs - nowMs_);
    }

private:
    class Handle;
    struct Key {
        qint64 dueMs;
        quint64 sequence;
        auto operator<=>(const Key&) const = default;
    };

    qint64 nowMs_;
    // now() as a date, made again only after time moved.
    mutable QDateTime nowDate_;
    mutable bool nowDateStale_ = false;
    quint64 nextSequence_ = 0;
    std::map<Key, std::function<void()>> timers_;
};

} // namespace testsupport
