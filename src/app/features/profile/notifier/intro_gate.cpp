/*
 * Lets a caller watch one preference flag through its Ref, or set it and wait until the update has
 * ended.
 */
#include "features/profile/notifier/intro_gate.h"

#include "core/preferences/preferences.h"

bool watchIntroCompleted(platform::Ref& ref) {
    return ref.watch(Preferences::introCompleted);
}

QCoro::Task<void> setIntroCompleted(platform::ProviderContainer& container, bool completed) {
    auto updating = container.notifier(Preferences::introCompleted).update(completed);
    co_await updating;
}
