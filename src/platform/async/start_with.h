#pragma once

#include "async/stream.h"

namespace platform {

// Each listener gets `first` (inside listen()), then the source's events.
template <typename T>
Stream<T> startWith(T first, Stream<T> source) {
    return Stream<T>([first = std::move(first), source = std::move(source)](Observer<T> observer) {
        if (observer.onData)
            observer.onData(first);
        return source.listen(std::move(observer));
    });
}

} // namespace platform
