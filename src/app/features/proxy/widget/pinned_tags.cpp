/*
 * Sets the list's pins from the active profile, at once and again whenever the provider reports a
 * change.
 */
#include "features/proxy/widget/pinned_tags.h"

#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/proxy_list_model.h"

platform::Subscription followPinnedTags(platform::ProviderContainer& container, ProxyListModel& list) {
    // The callback holds the list by reference, so the list must outlive the returned
    // subscription.
    return container.listen(
        activeProfileProvider,
        [&list](const platform::AsyncValue<std::optional<ProfileEntity>>& active) {
            const auto* profile = active.valueOrNull();
            const bool keeps = profile && *profile && KeepTopProfile::keepsTop(**profile);
            list.setPinned(keeps ? KeepTopProfile::keepTopPinned(**profile) : QStringList());
        },
        {.fireImmediately = true});
}
