/*
 * Stores the state of the tracked task, signals each change at once and queues the matching
 * callback for the next turn of the event loop.
 */
#include "core/model/mutation.h"

#include <QTimer>

Mutation::Mutation(QObject* owner, OnFailure onFailure, OnSuccess onSuccess)
    : QObject(owner)
    , onFailure_(std::move(onFailure))
    , onSuccess_(std::move(onSuccess)) {}

void Mutation::setOnFailure(OnFailure onFailure) {
    onFailure_ = std::move(onFailure);
    // A failure that is already held is thereby delivered to the new callback too.
    scheduleCallback();
}

void Mutation::setState(AsyncMutation state) {
    if (state == state_)
        return;
    state_ = std::move(state);
    Q_EMIT stateChanged();
    scheduleCallback();
}

void Mutation::scheduleCallback() {
    // Only an ended task has an outcome to report.
    if (!state_.failure() && !state_.isSuccess())
        return;
    // Each change calls the callbacks set at that moment, with the state it was scheduled for; a newer task makes
    // the call moot.
    QTimer::singleShot(
        0, this, [this, generation = generation_, state = state_, onFailure = onFailure_, onSuccess = onSuccess_] {
            // setFuture raises generation_, so a call queued under generation 1 does nothing once
            // generation 2 has begun. Passing this as the timer's context also drops the call when
            // the mutation is destroyed.
            if (generation != generation_)
                return;
            if (const platform::Error* error = state.failure()) {
                if (onFailure)
                    onFailure(*error);
            } else if (onSuccess) {
                onSuccess();
            }
        });
}

Mutation* useMutation(QObject* owner, Mutation::OnFailure onFailure, Mutation::OnSuccess onSuccess) {
    return new Mutation(owner, std::move(onFailure), std::move(onSuccess));
}
