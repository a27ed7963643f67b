#pragma once

#include "state/async_value.h"
#include "state/element.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

namespace platform::provider_detail {

// An element whose state is an AsyncValue<V>, fed by a task or a stream of the current build.
template <typename V>
class AsyncElement : public StateElement<AsyncValue<V>> {
public:
    using StateElement<AsyncValue<V>>::StateElement;

    // A state from outside the build (a notifier's setState): leaving loading settles the state.
    void setAsync(AsyncValue<V> next) {
        const auto* current = std::get_if<AsyncValue<V>>(&this->state());
        if (!current) {
            this->setState(std::move(next), Change::initial);
            return;
        }
        const bool settles = current->isLoading() && !next.isLoading();
        this->setState(std::move(next), settles ? Change::settled : Change::set);
    }

    // A result of the current build's task or stream.
    void settle(AsyncValue<V> result) {
        if (inlineBuild_)
            pending_ = std::move(result);
        else
            setAsync(std::move(result));
    }

protected:
    // Runs the user's build (start() -> QCoro::Task<T>) and follows its task. A task that is already done gives its
    // result at once, with no loading state in between. `keepAlive` (the build's closure or notifier) is held until
    // the task ends, so a build that resumes after a rebuild or disposal does not run in freed memory.
    template <typename Start>
    void runBuild(Start&& start, std::shared_ptr<const void> keepAlive) {
        beginInline();
        std::optional<std::invoke_result_t<Start>> task;
        {
            BuildScope scope(*this);
            try {
                task.emplace(std::forward<Start>(start)());
            } catch (...) {
                pending_ = AsyncValue<V>::error(Error::current());
            }
        }
        if (task)
            follow(std::move(*task), this->generation(), std::move(keepAlive));
        finishInline();
    }

    void beginInline() {
        buildChange_ = this->buildChange();
        pending_.reset();
        inlineBuild_ = true;
    }

    // Sets what the build delivered synchronously, or loading (keeping the previous data).
    void finishInline() {
        inlineBuild_ = false;
        if (pending_) {
            this->setState(*std::exchange(pending_, std::nullopt), buildChange_);
            return;
        }
        const auto* current = std::get_if<AsyncValue<V>>(&this->state());
        this->setState(current ? AsyncValue<V>::reloading(*current) : AsyncValue<V>::loading(), buildChange_);
    }

private:
    template <typename T>
    static QCoro::Task<> follow(QCoro::Task<T> task, std::shared_ptr<Generation> generation,
                                [[maybe_unused]] std::shared_ptr<const void> keepAlive) {
        std::optional<AsyncValue<V>> result;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(AsyncValue<V>::data(V{}));
            } else {
                result.emplace(AsyncValue<V>::data(co_await task));
            }
        } catch (...) {
            result.emplace(AsyncValue<V>::error(Error::current()));
        }
        // A result of a build that has since been replaced is dropped.
        if (generation->element)
            static_cast<AsyncElement*>(generation->element)->settle(std::move(*result));
    }

    std::optional<AsyncValue<V>> pending_;
    Change buildChange_ = Change::initial;
    bool inlineBuild_ = false;
};

} // namespace platform::provider_detail
