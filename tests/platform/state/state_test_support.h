#pragma once

// Helpers for the provider container tests: a value a test hands to waiting coroutines when it chooses, the
// shared task probe, and a hand-driven stream source.

#include "async/stream.h"
#include "task_probe.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace statetest {

// Awaiters still waiting when the completer goes are resumed with an error, so no coroutine frame is left behind.
template <typename T>
class Completer {
public:
    Completer() = default;
    Completer(const Completer&) = delete;
    Completer& operator=(const Completer&) = delete;
    ~Completer() {
        if (!value_ && !failure_)
            fail(std::make_exception_ptr(std::runtime_error("abandoned")));
    }

    QCoro::Task<T> wait() { co_return co_await Awaiter{this}; }

    void complete(T value) {
        value_.emplace(std::move(value));
        resumeAll();
    }
    void fail(std::exception_ptr failure) {
        failure_ = std::move(failure);
        resumeAll();
    }
    int waiting() const { return static_cast<int>(waiters_.size()); }

private:
    struct Awaiter {
        Completer* owner;
        bool await_ready() const { return owner->value_ || owner->failure_; }
        void await_suspend(std::coroutine_handle<> handle) { owner->waiters_.push_back(handle); }
        T await_resume() const {
            if (owner->failure_)
                std::rethrow_exception(owner->failure_);
            return *owner->value_;
        }
    };

    void resumeAll() {
        for (auto handle : std::exchange(waiters_, {}))
            handle.resume();
    }

    std::optional<T> value_;
    std::exception_ptr failure_;
    std::vector<std::coroutine_handle<>> waiters_;
};

using testsupport::probe;
template <typename T>
using Probe = testsupport::TaskProbe<T>;

// A stream whose events the test sends by hand; counts its active listeners.
template <typename T>
class ManualSource {
public:
    platform::Stream<T> stream() {
        return platform::Stream<T>([this](platform::Observer<T> observer) {
            auto slot = std::make_shared<platform::Observer<T>>(std::move(observer));
            observers_.push_back(slot);
            return platform::Subscription([this, slot] { std::erase(observers_, slot); });
        });
    }
    void add(const T& value) {
        for (const auto& observer : std::vector(observers_))
            observer->onData(value);
    }
    void addError(const platform::Error& error) {
        for (const auto& observer : std::vector(observers_))
            observer->onError(error);
    }
    int listeners() const { return static_cast<int>(observers_.size()); }

private:
    std::vector<std::shared_ptr<platform::Observer<T>>> observers_;
};

} // namespace statetest
