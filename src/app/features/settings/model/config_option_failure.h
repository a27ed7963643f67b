#pragma once

#include "core/model/failure.h"

// The option set could not be built: the caught error and where it was caught.
class ConfigOptionUnexpectedFailure : public Failure, public UnexpectedFailure {
public:
    ConfigOptionUnexpectedFailure() = default;
    ConfigOptionUnexpectedFailure(std::exception_ptr error, platform::StackTrace stackTrace)
        : UnexpectedFailure(std::move(error), std::move(stackTrace)) {}
    explicit ConfigOptionUnexpectedFailure(const platform::Error& error)
        : UnexpectedFailure(error) {}

    Presentation present(const Translations& t) const override;
    // "ConfigOptionFailure.unexpected(error: <error>, stackTrace: <trace>)"
    QString toString() const override;

    bool operator==(const ConfigOptionUnexpectedFailure& other) const;
};

class ConfigOptionFailure : public FailureUnion<ConfigOptionUnexpectedFailure> {
public:
    using FailureUnion::FailureUnion;

    static ConfigOptionFailure unexpected(const platform::Error& error) {
        return ConfigOptionUnexpectedFailure(error);
    }

    bool operator==(const ConfigOptionFailure& other) const { return value() == other.value(); }
};

// The text form of a caught error: a failure's own text form, else the error's message ("null" for none).
QString caughtErrorText(const std::exception_ptr& error);
// Same error object, or errors with equal text forms.
bool sameCaughtError(const std::exception_ptr& a, const std::exception_ptr& b);
bool sameStackTrace(const platform::StackTrace& a, const platform::StackTrace& b);
