/*
 * Defines the statistics failure as a union with a single case, which carries the caught error and
 * its stack trace.
 */
#pragma once

#include "core/model/failure.h"

// The statistics stream delivered an error.
class StatsUnexpectedFailure : public Failure, public UnexpectedFailure {
public:
    StatsUnexpectedFailure() = default;
    explicit StatsUnexpectedFailure(const platform::Error& error)
        : UnexpectedFailure(error) {}

    Presentation present(const Translations& t) const override;
    // "StatsFailure.unexpected(error: <error>, stackTrace: <trace>)"
    QString toString() const override;
    bool operator==(const StatsUnexpectedFailure& other) const;
};

class StatsFailure : public FailureUnion<StatsUnexpectedFailure> {
public:
    using FailureUnion::FailureUnion;

    // Compares the held values, so equality comes down to the operator== of the case above.
    bool operator==(const StatsFailure& other) const { return value() == other.value(); }
};
