/*
 * Tests a failure for its markers by dynamic_cast on variant(), so a union is judged by its active
 * alternative and not by itself.
 */
#include "core/model/failure.h"

const UnexpectedFailure* asUnexpectedFailure(const Failure& failure) {
    return dynamic_cast<const UnexpectedFailure*>(&failure.variant());
}

bool isExpectedFailure(const Failure& failure) {
    return dynamic_cast<const ExpectedFailure*>(&failure.variant()) != nullptr;
}

bool isExpectedMeasuredFailure(const Failure& failure) {
    return dynamic_cast<const ExpectedMeasuredFailure*>(&failure.variant()) != nullptr;
}
