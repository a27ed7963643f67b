#pragma once

// Steps of a benchmark that drives the app's logic on the GUI thread's event loop: wait for a condition, or for a
// task, with a bound.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace bench {

// Runs the event loop until the condition holds; false when the limit passed first. A timer wakes the loop now and
// then, so the limit is checked even when nothing else happens.
inline bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    QTimer wake;
    wake.start(50);
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The task's value, or none when it threw (said on standard error) or did not end within the limit.
template <typename T> std::optional<T> finish(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    std::optional<T> result;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& slot, bool& flag) -> QCoro::Task<void> {
        try {
            slot = co_await inner;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), error.what());
        }
        flag = true;
    }(std::move(task), result, done);
    if (!pumpUntil([&] { return done; }, limit))
        std::fprintf(stderr, "%s: a step did not end in time\n", qPrintable(QCoreApplication::applicationName()));
    return result;
}

inline QCoro::Task<bool> completed(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

} // namespace bench
