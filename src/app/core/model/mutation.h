#pragma once

#include "core/model/async_mutation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

// Tracks one asynchronous user action of a screen element (the element owns it, so it lives as long as the element).
// Setting a new task replaces the tracked one: an earlier task's outcome no longer counts. After a task ends, the
// failure or success callback runs on the next turn of the event loop.
class Mutation : public QObject {
    Q_OBJECT
public:
    using OnFailure = std::function<void(const platform::Error&)>;
    using OnSuccess = std::function<void()>;

    explicit Mutation(QObject* owner, OnFailure onFailure = {}, OnSuccess onSuccess = {});

    const AsyncMutation& state() const { return state_; }

    template <typename T> void setFuture(QCoro::Task<T> task) { track(++generation_, std::move(task)); }
    void setOnFailure(OnFailure onFailure);

Q_SIGNALS:
    void stateChanged();

private:
    template <typename T> QCoro::Task<void> track(quint64 generation, QCoro::Task<T> task) {
        setState(AsyncMutation::inProgress());
        QPointer self(this);
        AsyncMutation outcome = AsyncMutation::success();
        try {
            co_await std::move(task);
        } catch (...) {
            outcome = AsyncMutation::fail(platform::Error::current());
        }
        if (self && generation == generation_)
            setState(std::move(outcome));
    }

    void setState(AsyncMutation state);
    void scheduleCallback();

    AsyncMutation state_ = AsyncMutation::idle();
    quint64 generation_ = 0;
    OnFailure onFailure_;
    OnSuccess onSuccess_;
};

// The mutation of a screen element: owned by `owner`, with the optional callbacks.
Mutation* useMutation(QObject* owner, Mutation::OnFailure onFailure = {}, Mutation::OnSuccess onSuccess = {});
