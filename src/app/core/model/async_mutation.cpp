#include "core/model/async_mutation.h"

bool AsyncMutation::operator==(const AsyncMutation& other) const {
    if (value_.index() != other.value_.index())
        return false;
    const Fail* mine = std::get_if<Fail>(&value_);
    if (!mine)
        return true;
    const Fail& theirs = std::get<Fail>(other.value_);
    return mine->error.exception == theirs.error.exception &&
           mine->error.stackTrace.isEmpty() == theirs.error.stackTrace.isEmpty();
}

QString AsyncMutation::toString() const {
    if (isIdle())
        return QStringLiteral("AsyncMutation.idle()");
    if (isInProgress())
        return QStringLiteral("AsyncMutation.inProgress()");
    if (isSuccess())
        return QStringLiteral("AsyncMutation.success()");
    const platform::Error& error = *failure();
    return QStringLiteral("AsyncMutation.fail(error: ") % error.message() % QStringLiteral(", stackTrace: ") %
           error.stackTrace.toString() % u')';
}

size_t qHash(const AsyncMutation& mutation, size_t seed) {
    // Equal errors are the same object; traces are told apart only by having one (resolving them to compare
    // would read the debug information on the GUI thread).
    if (const platform::Error* error = mutation.failure())
        return qHashMulti(seed, 3, error->message(), error->stackTrace.isEmpty());
    return qHashMulti(seed, mutation.isIdle() ? 0 : mutation.isInProgress() ? 1 : 2);
}
