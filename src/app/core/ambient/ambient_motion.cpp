/*
 * Turns wakes, the root's permission, lifecycle reports and window hiding into two flags for
 * listeners. Motion stays on for a limited time after a wake, and the seen flag is worked out
 * again after each lifecycle or window report.
 */
#include "core/ambient/ambient_motion.h"

AmbientMotion::AmbientMotion(platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock) {}

void AmbientMotion::wakeAmbientMotion() {
    if (!allowed_)
        return;
    ambientMotion_.set(true);
    // Each wake restarts the full window.
    wakeTimer_ = clock_.schedule(wakeWindow, [this] {
        wakeTimer_.reset();
        ambientMotion_.set(false);
    });
}

void AmbientMotion::allowAmbientMotion(bool allowed) {
    if (allowed == allowed_)
        return;
    // Stored before the wake below, because wakeAmbientMotion returns at once while motion is not
    // allowed.
    allowed_ = allowed;
    if (allowed) {
        wakeAmbientMotion();
        return;
    }
    wakeTimer_.reset();
    ambientMotion_.set(false);
}

void AmbientMotion::seeLifecycle(std::optional<AppLifecycleState> state) {
    lifecycleVisible_ = !state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
    if (state == AppLifecycleState::resumed)
        windowHidden_ = false;
    updateSeen();
}

void AmbientMotion::seeWindow(bool hidden) {
    windowHidden_ = hidden;
    updateSeen();
}
