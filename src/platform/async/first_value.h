#pragma once

#include "async/first_settled.h"
#include "async/stream.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#include <stdexcept>

namespace platform {

// A stream that ended before its first value.
class StreamEndedError : public std::runtime_error {
public:
    StreamEndedError()
        : std::runtime_error("the stream ended without a value") {}
};

// The stream's first value; its first error event is thrown, and so is StreamEndedError when it ends first. The
// listening is cancelled on the next turn of the event loop, never inside the source's own delivery.
template <typename T> QCoro::Task<T> firstValue(Stream<T> stream) {
    auto slot = std::make_shared<detail::FirstSettled<detail::Outcome<T>>>();
    auto listening = std::make_shared<Subscription>(
        stream.listen([slot](const T& value) { slot->offer(value); },
                      [slot](const Error& error) { slot->offer(std::unexpected(error.exception)); },
                      [slot] { slot->offer(std::unexpected(std::make_exception_ptr(StreamEndedError()))); }));
    auto outcome = co_await slot->wait();
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [listening] { listening->cancel(); }, Qt::QueuedConnection);
    co_return detail::unwrap<T>(std::move(outcome));
}

} // namespace platform
