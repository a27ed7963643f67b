/*
 * Turns a stream of one type into a stream of another without buffering: listening to the result
 * listens to the source, with handlers that wrap the caller's.
 */
#pragma once

#include "async/error.h"
#include "async/stream.h"

#include <functional>
#include <utility>

// `source` with each value passed through `map`; errors and the end pass unchanged, after `onError` has seen each
// error (for logging).
template <typename From, typename To, typename Map>
platform::Stream<To> mapStream(platform::Stream<From> source, Map map,
                               std::function<void(const platform::Error&)> onError = {}) {
    return platform::Stream<To>([source = std::move(source), map = std::move(map),
                                 onError = std::move(onError)](platform::Observer<To> observer) {
        auto onData = std::move(observer.onData);
        auto forwardError = std::move(observer.onError);
        return source.listen(platform::Observer<From>{
            [onData, map](const From& value) {
                // The conversion runs even when the observer takes no data, so side effects of
                // `map` do not depend on who listens.
                if (onData)
                    onData(map(value));
                else
                    map(value);
            },
            [onError, forwardError](const platform::Error& error) {
                // Both handlers are optional, and calling an empty std::function would throw.
                if (onError)
                    onError(error);
                if (forwardError)
                    forwardError(error);
            },
            std::move(observer.onDone)});
    });
}
