#pragma once

#include <coroutine>
#include <deque>
#include <memory>

namespace platform {

// Lets coroutines of one owner take turns: `auto turn = co_await turns.next();` waits until every earlier turn
// has ended (its handle destroyed), in call order. The owner may go while turns wait or run; a waiting coroutine
// that nobody hands the turn to stays suspended, so re-check the owner after the await.
class Turns {
    struct State {
        bool taken = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    class [[nodiscard]] Turn {
    public:
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (!state_)
                return;
            if (state_->waiting.empty()) {
                state_->taken = false;
                return;
            }
            // The turn passes straight to the next waiter, so no newcomer can slip in between.
            const auto next = state_->waiting.front();
            state_->waiting.pop_front();
            next.resume();
        }

    private:
        std::shared_ptr<State> state_;
    };

    class [[nodiscard]] Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool await_ready() {
            if (state_->taken)
                return false;
            state_->taken = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { state_->waiting.push_back(waiter); }
        Turn await_resume() { return Turn(state_); }

    private:
        std::shared_ptr<State> state_;
    };

    Awaiter next() { return Awaiter(state_); }
    bool busy() const { return state_->taken; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace platform
