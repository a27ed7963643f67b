#pragma once

#include "async/error.h"
#include "async/stream.h"

#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

// A stream source that keeps its latest value and hands it to each new listener first (inside listen()), then
// everything added later. It never ends. Errors reach the current listeners only and are not kept.
//
// Delivery is re-entrant safe: a listener may cancel itself or others, listen anew or add while an event is being
// delivered; what is added then is delivered, in order, once the current event has reached everyone.
template <typename T>
class BehaviorSubject {
public:
    BehaviorSubject() : state_(std::make_shared<State>()) {}
    explicit BehaviorSubject(T initial) : BehaviorSubject() { state_->latest.emplace(std::move(initial)); }
    BehaviorSubject(const BehaviorSubject&) = delete;
    BehaviorSubject& operator=(const BehaviorSubject&) = delete;

    void add(T value) { state_->publish(std::move(value)); }
    void addError(Error error) { state_->publish(std::move(error)); }

    // The latest value delivered to the listeners (none before the first add).
    const std::optional<T>& value() const { return state_->latest; }

    // Listening after the subject is gone yields nothing.
    Stream<T> stream() const {
        return Stream<T>([weak = std::weak_ptr(state_)](Observer<T> observer) {
            if (const auto state = weak.lock())
                return state->listen(std::move(observer));
            return Subscription();
        });
    }

    int listenerCount() const { return static_cast<int>(state_->listeners.size()); }

private:
    struct Listener {
        Observer<T> observer;
        bool active = true;
    };
    using Event = std::variant<T, Error>;

    struct State : std::enable_shared_from_this<State> {
        std::optional<T> latest;
        std::vector<std::shared_ptr<Listener>> listeners;
        std::deque<Event> pending;
        bool delivering = false;

        Subscription listen(Observer<T> observer) {
            auto listener = std::make_shared<Listener>(Listener{std::move(observer)});
            listeners.push_back(listener);
            if (latest && listener->observer.onData) {
                if (delivering) {
                    // Inside another delivery: the replay goes first, anything added meanwhile is queued already.
                    listener->observer.onData(*latest);
                } else {
                    deliverAll([&] { listener->observer.onData(*latest); });
                }
            }
            return Subscription([weak = this->weak_from_this(), listener] {
                listener->active = false;
                if (const auto state = weak.lock())
                    std::erase(state->listeners, listener);
            });
        }

        void publish(Event event) {
            pending.push_back(std::move(event));
            if (!delivering)
                deliverAll([] {});
        }

        // Runs `first`, then drains the queue; events added by listeners meanwhile join the queue.
        template <typename First>
        void deliverAll(First first) {
            const auto keepAlive = this->shared_from_this(); // a listener may destroy the subject
            delivering = true;
            struct Reset {
                State& state;
                ~Reset() { state.delivering = false; }
            } reset{*this};
            first();
            while (!pending.empty()) {
                Event event = std::move(pending.front());
                pending.pop_front();
                if (auto* value = std::get_if<T>(&event))
                    latest = *value;
                const auto snapshot = listeners;
                for (const auto& listener : snapshot) {
                    if (!listener->active)
                        continue;
                    if (auto* value = std::get_if<T>(&event)) {
                        if (listener->observer.onData)
                            listener->observer.onData(*value);
                    } else if (listener->observer.onError) {
                        listener->observer.onError(std::get<Error>(event));
                    }
                }
            }
        }
    };

    std::shared_ptr<State> state_;
};

} // namespace platform
