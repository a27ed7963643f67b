/*
 * Repeats a task by a chain: plan arms the timer, the timer starts run, and run plans its
 * successor. The state sits behind a shared pointer that a run owns and the timer callback holds
 * weakly, so a run in flight can outlive the scheduler object. runNow and stop reach that run
 * through flags and a list of callbacks.
 */
#include "features/profile/notifier/periodic_task_scheduler.h"

#include "async/detached.h"
#include "async/wait_at_most.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

struct PeriodicTaskScheduler::State {
    PeriodicTaskSettings settings;
    Task task;
    // Held by reference: the clock must outlive the scheduler and also a run that outlasts it.
    platform::Clock& clock;
    Logger logger;
    bool started = false;
    bool running = false;
    // Set by runNow during a run and taken at its end, so several requests in one run lead to one
    // more run.
    bool runAgain = false;
    std::unique_ptr<platform::TimerHandle> timer;
    // Woken when a run ends (for stop).
    std::vector<std::function<void()>> onIdle;
};

PeriodicTaskScheduler::PeriodicTaskScheduler(PeriodicTaskSettings settings, Task task, platform::Clock& clock)
    : AppLogger(u"PeriodicTaskScheduler"_s)
    , state_(std::make_shared<State>(
          State{std::move(settings), std::move(task), clock, loggy(), false, false, false, nullptr, {}})) {}

// Does not wait: a run in flight keeps the state alive, finds started false at its end and plans
// nothing.
PeriodicTaskScheduler::~PeriodicTaskScheduler() {
    state_->started = false;
    state_->timer.reset();
}

bool PeriodicTaskScheduler::isStarted() const {
    return state_->started;
}

bool PeriodicTaskScheduler::isRunning() const {
    return state_->running;
}

void PeriodicTaskScheduler::start() {
    if (state_->started)
        return;
    state_->started = true;
    plan(state_, std::chrono::milliseconds(0));
}

void PeriodicTaskScheduler::runNow() {
    if (!state_->started)
        return;
    if (state_->running) {
        state_->runAgain = true;
        return;
    }
    plan(state_, std::chrono::milliseconds(0));
}

QCoro::Task<void> PeriodicTaskScheduler::stop() {
    // The coroutine holds the state itself, so the wait below survives the scheduler object.
    auto state = state_;
    state->started = false;
    state->runAgain = false;
    state->timer.reset();
    if (!state->running)
        co_return;
    // Bounded by the run's own time-out.
    auto slot = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    state->onIdle.push_back([slot] { slot->offer(platform::unit); });
    co_await slot->wait();
}

void PeriodicTaskScheduler::plan(const std::shared_ptr<State>& state, std::chrono::milliseconds delay) {
    state->timer = state->clock.schedule(delay, [weak = std::weak_ptr(state)] {
        // Checked when the timer fires, since a stop or another run may have come after the
        // planning.
        if (auto alive = weak.lock(); alive && alive->started && !alive->running)
            platform::startDetached(run(alive));
    });
}

QCoro::Task<void> PeriodicTaskScheduler::run(std::shared_ptr<State> state) {
    state->running = true;
    const QDateTime began = state->clock.now();
    // The task is copied into this coroutine's frame, so what it captured stays valid when the
    // wait times out and the work goes on.
    auto work = [](Task task) -> QCoro::Task<void> { co_await task(); };
    auto waiting = platform::waitAtMost(work(state->task), state->settings.timeout, state->clock);
    std::optional<platform::Error> failed;
    try {
        const auto ended = co_await waiting;
        if (!ended)
            state->logger.warning(u"["_s + state->settings.name + u"] run took longer than its time-out"_s);
    } catch (...) {
        failed = platform::Error::current();
    }
    if (failed)
        state->logger.warning(u"["_s + state->settings.name + u"] run failed"_s, failed, failed->stackTrace);
    // Cleared before the waiters are woken, so they find the scheduler idle. The exchange empties
    // the list first, so a waiter added during the loop does not disturb it.
    state->running = false;
    for (auto& wake : std::exchange(state->onIdle, {}))
        wake();
    if (!state->started)
        co_return;
    if (std::exchange(state->runAgain, false)) {
        plan(state, std::chrono::milliseconds(0));
        co_return;
    }
    const auto elapsed = std::chrono::milliseconds(began.msecsTo(state->clock.now()));
    // With an interval of 60 minutes and a minimum cycle of 10, a run of 20 minutes is followed by
    // a pause of 40; a run of 55 leaves 5, which is raised to 10.
    const auto untilInterval = state->settings.interval - elapsed;
    plan(state, std::max(untilInterval, state->settings.minimumCycle));
}
