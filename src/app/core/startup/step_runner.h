#pragma once

#include "async/clock.h"
#include "async/error.h"
#include "async/wait_at_most.h"
#include "core/logger/logger.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

// Runs the named start-up steps one at a time, timing and logging each. A plain step's failure (its time-out
// included) is rethrown; a safe step's failure gives no value. A step that runs out of time is not cancelled: its
// work goes on in the background and its late result is dropped.
class StepRunner {
public:
    template <typename T>
    using Initializer = std::function<QCoro::Task<T>()>;

    explicit StepRunner(platform::Clock& clock = platform::Clock::system(), Logger logger = bootLogger())
        : clock_(clock)
        , logger_(std::move(logger)) {}

    platform::Clock& clock() const { return clock_; }
    const Logger& logger() const { return logger_; }

    // Logs "initializing [<name>]", then "[<name>] initialized in <ms>ms" or SEVERE "[<name>] error initializing"
    // with the error before rethrowing it.
    template <typename T>
        requires(!std::is_void_v<T>)
    QCoro::Task<T> init(QString name, Initializer<T> initializer,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        const QDateTime started = clock_.now();
        logger_.info(u"initializing [" % name % u']');
        // Named tasks and values: g++ 12 may destroy temporaries of a co_await expression twice.
        std::optional<T> value;
        std::optional<platform::Error> failure;
        try {
            QCoro::Task<T> work = run(std::move(initializer), timeout);
            T result = co_await work;
            value.emplace(std::move(result));
        } catch (...) {
            failure = platform::Error::current();
        }
        if (failure) {
            logger_.severe(u'[' % name % u"] error initializing", *failure, failure->stackTrace);
            failure->rethrow();
        }
        logger_.fine(u'[' % name % u"] initialized in " % QString::number(started.msecsTo(clock_.now())) % u"ms");
        co_return std::move(*value);
    }

    // init, with a failure turned into no value; never throws. The failure is logged once, by init.
    template <typename T>
        requires(!std::is_void_v<T>)
    QCoro::Task<std::optional<T>> safeInit(QString name, Initializer<T> initializer,
                                           std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        std::optional<T> value;
        try {
            QCoro::Task<T> work = init<T>(std::move(name), std::move(initializer), timeout);
            T result = co_await work;
            value.emplace(std::move(result));
        } catch (...) {
        }
        co_return value;
    }

private:
    // A plain box: some step values (shared pointers) would make the waited-for expected<> comparable with the
    // awaiting coroutine's handle, which g++ 12 cannot resolve.
    template <typename T>
    struct Boxed {
        T value;
    };

    template <typename T>
    static QCoro::Task<Boxed<T>> boxed(QCoro::Task<T> task) {
        T value = co_await task;
        co_return Boxed<T>{std::move(value)};
    }

    template <typename T>
    QCoro::Task<T> run(Initializer<T> initializer, std::optional<std::chrono::milliseconds> timeout) {
        QCoro::Task<T> work = initializer();
        if (!timeout) {
            T value = co_await work;
            co_return value;
        }
        QCoro::Task<platform::Result<Boxed<T>, platform::TimeoutError>> bounded =
            platform::waitAtMost(boxed(std::move(work)), *timeout, clock_);
        auto outcome = co_await bounded;
        if (!outcome)
            throw outcome.error();
        co_return std::move(outcome->value);
    }

    platform::Clock& clock_;
    Logger logger_;
};
