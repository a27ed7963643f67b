#pragma once

#include "core/model/failure.h"

// A proxy operation failed: the core refused (its reply text as the error, no stack trace) or something threw.
class ProxyUnexpectedFailure : public Failure, public UnexpectedFailure {
public:
    ProxyUnexpectedFailure() = default;
    ProxyUnexpectedFailure(std::exception_ptr error, platform::StackTrace stackTrace = {})
        : UnexpectedFailure(std::move(error), std::move(stackTrace)) {}
    explicit ProxyUnexpectedFailure(const platform::Error& error)
        : UnexpectedFailure(error) {}
    // The core's refusal: "<code> <message>".
    static ProxyUnexpectedFailure refused(const QString& reply);

    Presentation present(const Translations& t) const override;
    // "ProxyFailure.unexpected(error: <error>, stackTrace: <trace>)"
    QString toString() const override;
    bool operator==(const ProxyUnexpectedFailure& other) const;
};

class ProxyFailure : public FailureUnion<ProxyUnexpectedFailure> {
public:
    using FailureUnion::FailureUnion;

    static ProxyFailure unexpected(const platform::Error& error) { return ProxyUnexpectedFailure(error); }

    bool operator==(const ProxyFailure& other) const { return value() == other.value(); }
};
