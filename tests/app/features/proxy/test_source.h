#pragma once

#include "async/stream.h"

#include <memory>
#include <vector>

namespace proxytest {

// A stream the test drives: every listen is one subscription; send() reaches the live ones, end() finishes them.
template <typename T>
class TestSource {
public:
    platform::Stream<T> stream() {
        return platform::Stream<T>([this](platform::Observer<T> observer) {
            ++subscriptions;
            auto held = std::make_shared<platform::Observer<T>>(std::move(observer));
            observers_.push_back(held);
            if (replay)
                held->onData(*replay);
            return platform::Subscription([this, weak = std::weak_ptr(held)] { drop(weak.lock()); });
        });
    }
    void send(const T& value) {
        for (const auto& observer : std::vector(observers_))
            observer->onData(value);
    }
    void end() {
        for (const auto& observer : std::exchange(observers_, {})) {
            if (observer->onDone)
                observer->onDone();
        }
    }
    int live() const { return static_cast<int>(observers_.size()); }

    int subscriptions = 0;
    // Sent at once to every new subscription, as the core replays its last value.
    std::optional<T> replay;

private:
    void drop(const std::shared_ptr<platform::Observer<T>>& observer) {
        std::erase(observers_, observer);
    }
    std::vector<std::shared_ptr<platform::Observer<T>>> observers_;
};

} // namespace proxytest
