#pragma once

#include "async/error.h"

#include <QHashFunctions>
#include <QString>
#include <variant>

// One asynchronous user action as a screen sees it.
class AsyncMutation {
public:
    struct Idle {};
    struct InProgress {};
    struct Fail {
        platform::Error error;
    };
    struct Success {};

    static AsyncMutation idle() { return AsyncMutation(Idle{}); }
    static AsyncMutation inProgress() { return AsyncMutation(InProgress{}); }
    static AsyncMutation fail(platform::Error error) { return AsyncMutation(Fail{std::move(error)}); }
    static AsyncMutation success() { return AsyncMutation(Success{}); }

    bool isIdle() const { return std::holds_alternative<Idle>(value_); }
    bool isInProgress() const { return std::holds_alternative<InProgress>(value_); }
    bool isSuccess() const { return std::holds_alternative<Success>(value_); }
    // The failure, when this is fail.
    const platform::Error* failure() const {
        const Fail* fail = std::get_if<Fail>(&value_);
        return fail ? &fail->error : nullptr;
    }

    // Equal when the same variant and, for fail, the same error object with an equal stack trace.
    bool operator==(const AsyncMutation& other) const;
    QString toString() const;

private:
    explicit AsyncMutation(std::variant<Idle, InProgress, Fail, Success> value)
        : value_(std::move(value)) {}

    std::variant<Idle, InProgress, Fail, Success> value_;
};

size_t qHash(const AsyncMutation& mutation, size_t seed = 0);
