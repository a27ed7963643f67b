#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

struct PeriodicTaskSettings {
    QString name;
    std::chrono::milliseconds interval{0};
    // A run that takes longer is no longer waited for (it goes on by itself) and the next one is planned.
    std::chrono::milliseconds timeout{0};
    // The least time between the end of one run and the start of the next.
    std::chrono::milliseconds minimumCycle{0};
    // Given for a system scheduler that may postpone runs; this in-process scheduler keeps to the interval.
    std::chrono::milliseconds maxDelay{0};
};

// Runs one task periodically on the injected clock: the first run when started, then one interval after each
// start, but never sooner than the minimum cycle after the previous run ended. One run at a time; a run asked for
// while one is running follows it. Its state lives in memory only. GUI thread only.
class PeriodicTaskScheduler : private AppLogger {
public:
    using Task = std::function<QCoro::Task<void>()>;

    PeriodicTaskScheduler(PeriodicTaskSettings settings, Task task, platform::Clock& clock);
    ~PeriodicTaskScheduler();
    PeriodicTaskScheduler(const PeriodicTaskScheduler&) = delete;
    PeriodicTaskScheduler& operator=(const PeriodicTaskScheduler&) = delete;

    void start();
    // Runs the task now (after the running one, when one runs).
    void runNow();
    // No further runs; completes once a running task ended or its time-out passed.
    QCoro::Task<void> stop();

    bool isStarted() const;
    bool isRunning() const;

private:
    struct State;
    static void plan(const std::shared_ptr<State>& state, std::chrono::milliseconds delay);
    static QCoro::Task<void> run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
