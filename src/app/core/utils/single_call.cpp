/*
 * Runs an action only while no other is in flight, keeping the flag, start time and generation in
 * a State shared with the coroutine. run() takes the guard before the action starts and guarded()
 * frees it afterwards. isStale() only reports: an overdue run keeps the guard until it ends or
 * reset() is called.
 */
#include "core/utils/single_call.h"

#include <exception>

SingleCall::SingleCall(TimeSource now)
    : state_(std::make_shared<State>())
    , now_(std::move(now)) {}

std::chrono::microseconds SingleCall::systemTime() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

QCoro::Task<bool> SingleCall::run(Action action) {
    if (state_->running)
        co_return true;
    state_->running = true;
    state_->startedAt = now_();
    auto running = guarded(state_, std::move(action));
    co_return co_await running;
}

QCoro::Task<bool> SingleCall::guarded(std::shared_ptr<State> state, Action action) {
    const std::uint64_t generation = state->generation;
    std::optional<bool> answer;
    std::exception_ptr failure;
    try {
        // Named before it is awaited: g++ 12 leaks the frame of a temporary task awaited inside a try block.
        auto work = action();
        answer = co_await work;
    } catch (...) {
        // Rethrown only after the block below has freed the guard; otherwise a failed action would
        // leave it taken.
        failure = std::current_exception();
    }
    if (state->generation == generation) {
        state->running = false;
        state->startedAt.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return *answer;
}

bool SingleCall::isStale() const {
    return state_->running && state_->startedAt && now_() - *state_->startedAt > staleAfter;
}

void SingleCall::reset() {
    ++state_->generation;
    state_->running = false;
    state_->startedAt.reset();
}
