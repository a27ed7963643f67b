/*
 * Passes haptic impacts on to the feedback object while the stored setting is on.
 */
#include "core/haptic/haptic_service.h"

#include "core/preferences/shared_preferences_provider.h"

bool HapticService::build(platform::Ref& ref) {
    feedback_ = ref.watch(hapticFeedbackProvider);
    try {
        // An absent setting counts as on, and so does one stored as another type, through the
        // catch below.
        return loadedPreferences(ref)->getAs<bool>(key).value_or(true);
    } catch (const StoredKindError&) {
        return true;
    }
}

QCoro::Task<void> HapticService::impact(HapticImpact strength) {
    // Switched off or without a feedback object, the impact completes at once and reports nothing.
    if (!state() || !feedback_)
        co_return;
    // The feedback object is shared: it stays alive even if this notifier goes while the impact runs.
    const auto feedback = feedback_;
    co_await feedback->impact(strength);
}

// The default engine is silent; a platform with a real one has to override this provider.
const platform::Provider<std::shared_ptr<HapticFeedback>> hapticFeedbackProvider{
    "hapticFeedbackProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<HapticFeedback> { return std::make_shared<SilentHapticFeedback>(); }};

const platform::NotifierProvider<HapticService> hapticServiceProvider{"hapticServiceProvider",
                                                                      platform::Lifetime::keepAlive()};
