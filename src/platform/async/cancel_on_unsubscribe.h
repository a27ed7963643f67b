#pragma once

#include "async/error.h"
#include "async/stream.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace platform {

// Ties a remote call to its stream: cancelling the subscription stops delivery and then runs `cancelCall` once
// (an error it throws is ignored: the call may be over already). The stream stands for one call, so it can be
// listened to once; a second listener gets an error and the end.
template <typename T>
Stream<T> cancelOnUnsubscribe(Stream<T> source, std::function<void()> cancelCall) {
    auto listened = std::make_shared<bool>(false);
    return Stream<T>([source = std::move(source), cancelCall = std::move(cancelCall), listened](Observer<T> observer) {
        if (std::exchange(*listened, true)) {
            if (observer.onError)
                observer.onError(Error::of(std::logic_error("the stream of a call can be listened to once")));
            if (observer.onDone)
                observer.onDone();
            return Subscription();
        }
        auto inner = std::make_shared<Subscription>(source.listen(std::move(observer)));
        return Subscription([inner, cancelCall] {
            inner->cancel();
            try {
                if (cancelCall)
                    cancelCall();
            } catch (...) {
            }
        });
    });
}

} // namespace platform
