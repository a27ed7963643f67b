/*
 * Resolves a slot's profile in two stages: the active profile is awaited first, because it is the
 * fallback, then the stored id is looked up in the repository. Both the active profile and the
 * stored id are watched, so a change of either builds the value again.
 */
#include "features/chain/notifier/chain_profile_notifier.h"

#include "async/detached.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"

namespace {

const ConfigOptions::Option<std::optional<QString>>& profilePreference(ChainType type) {
    return type == ChainType::extraSecurity ? ConfigOptions::extraSecurityProfileId
                                            : ConfigOptions::unblockerProfileId;
}

// Not awaited: the stored id comes back through the watched preference and builds the value once more.
void storeAsSlotProfile(const platform::Ref& ref, ChainType type, const std::optional<ProfileEntity>& profile) {
    std::optional<QString> id;
    if (profile)
        id = profile->id();
    platform::startDetached(ref.notifier(profilePreference(type)).update(std::move(id)));
}

} // namespace

QCoro::Task<std::optional<ProfileEntity>> ChainProfileNotifier::build(platform::Ref ref) {
    // Copied before the first suspension, so the rest of the coroutine does not touch the notifier
    // object.
    const ChainType type = type_;
    auto activeTask = ref.watchFuture(activeProfileProvider);
    const std::optional<ProfileEntity> active = co_await activeTask;
    // The ref may have gone inactive during the wait; it must not be watched or written through
    // after that.
    if (!ref.isActive())
        co_return active;

    const std::optional<QString> stored = ref.watch(profilePreference(type));
    if (!stored) {
        storeAsSlotProfile(ref, type, active);
        co_return active;
    }

    auto repositoryTask = ref.readFuture(profileRepositoryProvider);
    const std::shared_ptr<ProfileRepository> repository = co_await repositoryTask;
    auto lookup = repository->getById(*stored)();
    auto found = co_await lookup;
    // Two layers: the outer one is a failed look-up and is thrown, the inner one is a look-up that
    // found no such profile.
    if (!found)
        throw found.error();
    if (*found)
        co_return std::move(**found);
    // Checked again because the look-up suspended too; an inactive build still returns the
    // fallback but stores nothing.
    if (ref.isActive())
        storeAsSlotProfile(ref, type, active);
    co_return active;
}

const platform::Family<platform::AsyncNotifierProvider<ChainProfileNotifier>, ChainType> chainProfileNotifierProvider{
    "chainProfileNotifierProvider", platform::Lifetime::keepAlive(),
    [](ChainType type) { return std::make_unique<ChainProfileNotifier>(type); }};
