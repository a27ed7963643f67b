/*
 * Lets a coroutine wait for an asynchronous state to settle. An already settled state is taken in
 * await_ready without suspending; otherwise await_suspend registers a listener whose callbacks
 * store a value or an error and resume the coroutine. await_resume then turns what was stored into
 * a return or a throw.
 */
#pragma once

#include "state/async_value.h"
#include "state/element.h"
#include "state/provider_errors.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <optional>

namespace platform::provider_detail {

// Suspends until an asynchronous state is no longer loading and gives its value (or throws its error). While it
// waits it counts as a listener, so the state stays alive and is rebuilt promptly when invalidated.
template <typename T>
class SettledAwaiter {
public:
    // The name is copied because the element may be gone when await_resume needs it for the error.
    explicit SettledAwaiter(StateElement<AsyncValue<T>>& element) : element_(&element), name_(element.name()) {}

    bool await_ready() {
        const auto& state = element_->state();
        if (const Error* error = std::get_if<Error>(&state)) {
            failure_ = *error;
            return true;
        }
        if (const auto* value = std::get_if<AsyncValue<T>>(&state); value && !value->isLoading()) {
            outcome_ = *value;
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> handle) {
        handle_ = handle;
        listenerId_ = element_->addListener({
            [this](const std::optional<AsyncValue<T>>&, const AsyncValue<T>& next) {
                if (!next.isLoading()) {
                    outcome_ = next;
                    wake();
                }
            },
            [this](const Error& error) {
                failure_ = error;
                wake();
            },
            [this] {
                // Nothing is stored on this path, so await_resume finds neither result and throws
                // ProviderDisposedError.
                element_ = nullptr;
                handle_.resume();
            },
        });
    }

    T await_resume() {
        if (failure_)
            failure_->rethrow();
        if (!outcome_)
            throw ProviderDisposedError(name_);
        return outcome_->value();
    }

private:
    void wake() {
        // The listener goes first: resuming can end the co_await and destroy this awaiter, so no
        // member may be touched after resume().
        std::exchange(element_, nullptr)->removeListener(listenerId_);
        handle_.resume();
    }

    StateElement<AsyncValue<T>>* element_;
    QString name_;
    std::coroutine_handle<> handle_;
    quint64 listenerId_ = 0;
    std::optional<AsyncValue<T>> outcome_;
    std::optional<Error> failure_;
};

template <typename T>
QCoro::Task<T> awaitSettled(StateElement<AsyncValue<T>>& element) {
    // The temporary awaiter lives in the coroutine frame while suspended, which keeps the pointer
    // captured by the listeners valid.
    co_return co_await SettledAwaiter<T>(element);
}

} // namespace platform::provider_detail
