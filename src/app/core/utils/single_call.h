#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Lets one run of an action be in flight at a time. A run that was in flight when reset() was called leaves the
// guard alone when it ends, so a newer run started after the reset keeps its own guard. Times are microseconds of
// its own time source (the 25 s rule is strict to the microsecond, finer than platform::Clock).
class SingleCall {
public:
    using TimeSource = std::function<std::chrono::microseconds()>;
    using Action = std::function<QCoro::Task<bool>()>;

    // A run counts as stale once strictly more than this has passed since it started.
    static constexpr std::chrono::microseconds staleAfter{25'000'000};

    explicit SingleCall(TimeSource now = systemTime);

    // Microseconds since the epoch.
    static std::chrono::microseconds systemTime();

    bool running() const { return state_->running; }
    const std::optional<std::chrono::microseconds>& startedAt() const { return state_->startedAt; }
    std::uint64_t generation() const { return state_->generation; }

    // The action's answer (or its exception); true at once, without running it, while a run is in flight.
    QCoro::Task<bool> run(Action action);
    bool isStale() const;
    // Forgets the run in flight: the next run starts at once.
    void reset();

private:
    struct State {
        bool running = false;
        std::optional<std::chrono::microseconds> startedAt;
        std::uint64_t generation = 0;
    };

    static QCoro::Task<bool> guarded(std::shared_ptr<State> state, Action action);

    // Shared with the runs in flight, which may end after this guard is gone.
    std::shared_ptr<State> state_;
    TimeSource now_;
};
