#pragma once

#include "async/backoff.h"
#include "async/clock.h"
#include "async/stream.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

namespace detail {

template <typename T>
class Resubscriber : public std::enable_shared_from_this<Resubscriber<T>> {
public:
    Resubscriber(std::function<Stream<T>()> open, Backoff backoff, Clock& clock, Observer<T> observer)
        : open_(std::move(open)), backoff_(backoff), clock_(clock), observer_(std::move(observer)) {}

    void subscribe() {
        const quint64 round = ++round_;
        eventsThisRound_ = 0;
        const std::weak_ptr<Resubscriber> weak = this->shared_from_this();
        // Events of an earlier round (a source that keeps talking after it ended) are ignored.
        const auto current = [weak, round]() -> std::shared_ptr<Resubscriber> {
            auto self = weak.lock();
            return self && self->round_ == round ? self : nullptr;
        };
        Subscription subscription = open_().listen(Observer<T>{
            [current](const T& value) {
                if (const auto self = current()) {
                    // A second event shows the new subscription works; the first may be a replayed value.
                    if (++self->eventsThisRound_ == 2)
                        self->backoff_.reset();
                    if (self->observer_.onData)
                        self->observer_.onData(value);
                }
            },
            [current](const Error& error) {
                if (const auto self = current(); self && self->observer_.onError)
                    self->observer_.onError(error);
            },
            [current] {
                if (const auto self = current())
                    self->scheduleRetry();
            }});
        if (round == round_)
            subscription_ = std::move(subscription);
    }

    void cancel() {
        ++round_;
        retry_.reset();
        subscription_.cancel();
    }

private:
    void scheduleRetry() {
        const std::weak_ptr<Resubscriber> weak = this->shared_from_this();
        retry_ = clock_.schedule(backoff_.next(), [weak] {
            if (const auto self = weak.lock())
                self->subscribe();
        });
    }

    std::function<Stream<T>()> open_;
    Backoff backoff_;
    Clock& clock_;
    Observer<T> observer_;
    quint64 round_ = 0;
    int eventsThisRound_ = 0;
    Subscription subscription_;
    std::unique_ptr<TimerHandle> retry_;
};

} // namespace detail

// A stream that never ends: when the stream from `open` ends, it opens a new one after the back-off's delay
// (2 s, doubling to 30 s), and the back-off starts over once a new subscription has delivered a second value.
// Errors pass through. Each listener has its own subscriptions and back-off. The clock must outlive the listening.
template <typename Open, typename T = typename std::invoke_result_t<Open&>::value_type>
Stream<T> resubscribing(Open open, Backoff backoff, Clock& clock) {
    return Stream<T>([open = std::function<Stream<T>()>(std::move(open)), backoff, &clock](Observer<T> observer) {
        auto resubscriber = std::make_shared<detail::Resubscriber<T>>(open, backoff, clock, std::move(observer));
        resubscriber->subscribe();
        return Subscription([resubscriber] { resubscriber->cancel(); });
    });
}

} // namespace platform
