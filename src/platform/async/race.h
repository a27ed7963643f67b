#pragma once

#include "async/first_settled.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

// The outcome of whichever task ends first (its value, or its exception rethrown). The other one runs on to its
// end and its outcome is dropped.
template <typename T>
QCoro::Task<T> race(QCoro::Task<T> first, QCoro::Task<T> second) {
    auto slot = std::make_shared<detail::FirstSettled<detail::Outcome<T>>>();
    const auto offer = [slot](detail::Outcome<T> outcome) { slot->offer(std::move(outcome)); };
    detail::settle(std::move(first), offer);
    detail::settle(std::move(second), offer);
    co_return detail::unwrap<T>(co_await slot->wait());
}

} // namespace platform
