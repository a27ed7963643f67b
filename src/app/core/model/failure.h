#pragma once

#include "async/error.h"

#include <QString>
#include <exception>
#include <optional>
#include <variant>

class Translations;

// What a toast or dialog shows for a failure: a title naming its kind and an optional detail.
struct Presentation {
    QString type;
    std::optional<QString> message;

    bool operator==(const Presentation&) const = default;
};

// A failure that can present itself to the user. Every variant of a failure union mixes this in, and so does the
// union itself, which forwards to its active variant.
class Failure {
public:
    virtual ~Failure() = default;

    virtual Presentation present(const Translations& t) const = 0;
    virtual QString toString() const = 0;

    // The variant that carries the markers: the active alternative for a union, the failure itself otherwise.
    virtual const Failure& variant() const { return *this; }

protected:
    Failure() = default;
    Failure(const Failure&) = default;
    Failure& operator=(const Failure&) = default;
};

// A failure wrapping a caught error (an empty error when there was none to keep).
class UnexpectedFailure {
public:
    std::exception_ptr error;
    platform::StackTrace stackTrace;

protected:
    UnexpectedFailure() = default;
    UnexpectedFailure(std::exception_ptr error, platform::StackTrace stackTrace)
        : error(std::move(error))
        , stackTrace(std::move(stackTrace)) {}
    explicit UnexpectedFailure(const platform::Error& error)
        : error(error.exception)
        , stackTrace(error.stackTrace) {}
};

// A normal outcome that error reporting never records.
class ExpectedFailure {};

// A normal outcome that error reporting records as a trail entry but never sends as a report.
class ExpectedMeasuredFailure {};

const UnexpectedFailure* asUnexpectedFailure(const Failure& failure);
bool isExpectedFailure(const Failure& failure);
bool isExpectedMeasuredFailure(const Failure& failure);

// A closed union of failure variants (each deriving Failure and its markers), itself usable as a Failure, so it can
// be returned as a value, thrown, and presented without knowing its variants.
template <typename... Variants> class FailureUnion : public Failure {
public:
    template <typename V>
    requires(std::is_same_v<std::remove_cvref_t<V>, Variants> || ...) FailureUnion(V value)
        : value_(std::move(value)) {}

    Presentation present(const Translations& t) const override { return variant().present(t); }
    QString toString() const override { return variant().toString(); }
    const Failure& variant() const override {
        return std::visit([](const Failure& v) -> const Failure& { return v; }, value_);
    }

    const std::variant<Variants...>& value() const { return value_; }
    template <typename V> bool is() const { return std::holds_alternative<V>(value_); }

private:
    std::variant<Variants...> value_;
};
