#pragma once

#include "async/error.h"
#include "async/subscription.h"

#include <functional>

namespace platform {

template <typename T>
struct Observer {
    std::function<void(const T&)> onData;
    std::function<void(const Error&)> onError;
    std::function<void()> onDone;
};

// A push stream, delivered on the thread that listens (the GUI thread). A source may send errors and keep
// going; after done nothing follows. Cancelling the subscription stops delivery and runs the source's hook.
template <typename T>
class Stream {
public:
    using value_type = T;
    using Subscribe = std::function<Subscription(Observer<T>)>;

    Stream() = default;
    explicit Stream(Subscribe subscribe) : subscribe_(std::move(subscribe)) {}

    Subscription listen(Observer<T> observer) const {
        if (!subscribe_) {
            if (observer.onDone)
                observer.onDone();
            return {};
        }
        return subscribe_(std::move(observer));
    }

    Subscription listen(std::function<void(const T&)> onData, std::function<void(const Error&)> onError = {},
                        std::function<void()> onDone = {}) const {
        return listen(Observer<T>{std::move(onData), std::move(onError), std::move(onDone)});
    }

    bool isValid() const { return static_cast<bool>(subscribe_); }

private:
    Subscribe subscribe_;
};

} // namespace platform
