/*
 * Keeps the profile list in step with the repository and carries out the list's operations. The
 * sort notifier mirrors a preference; a change of it rebuilds the list notifier, which then
 * listens to the repository in the new order. The operations write to the repository and leave the
 * list state alone: new lists come in through that listening. Since the notifier can be gone after
 * an await, the operations take a copy of the ref first and use it from then on.
 */
#include "features/profile/notifier/profiles_notifier.h"

#include "async/first_value.h"
#include "core/haptic/haptic_service.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profiles_update_notifier.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QString bracketed(const QString& id) {
    return u"["_s + id + u"]"_s;
}

// The value of a repository task, or its failure thrown.
template <typename T>
QCoro::Task<T> valueOrThrow(platform::LazyTask<T, ProfileFailure> task) {
    auto running = task();
    auto outcome = co_await running;
    if (!outcome)
        throw outcome.error();
    co_return std::move(*outcome);
}

} // namespace

ProfilesSortOrder ProfilesSortNotifier::build(platform::Ref& ref) {
    // Watching makes the stored preference the single source: changeSort() and toggleMode() only
    // write it, and the new order comes back through a rebuild.
    return ref.watch(Preferences::profilesSort);
}

SortMode ProfilesSortNotifier::naturalMode(ProfilesSort by) {
    return by == ProfilesSort::name ? SortMode::ascending : SortMode::descending;
}

QCoro::Task<void> ProfilesSortNotifier::changeSort(ProfilesSort by) {
    auto storing = ref().notifier(Preferences::profilesSort).update(ProfilesSortOrder{by, naturalMode(by)});
    co_await storing;
}

QCoro::Task<void> ProfilesSortNotifier::toggleMode() {
    // Only the direction flips; the key is written back as it was.
    const auto [by, mode] = state();
    const SortMode other = mode == SortMode::ascending ? SortMode::descending : SortMode::ascending;
    auto storing = ref().notifier(Preferences::profilesSort).update(ProfilesSortOrder{by, other});
    co_await storing;
}

// Judges each remote profile by the subscription's own data first and by the update history last.
// The continue after each match keeps a profile from being listed twice.
std::vector<InactiveProfile> findInactiveProfiles(const ProfileList& profiles,
                                                  const std::map<QString, QDateTime>& failingSince,
                                                  const QDateTime& now) {
    // 72 h in milliseconds, 259,200,000, to match msecsTo(). The LL suffix keeps the product in 64
    // bits.
    constexpr qint64 failingFor = 72LL * 3600 * 1000;
    std::vector<InactiveProfile> inactive;
    for (const ProfileEntity& entity : profiles) {
        const RemoteProfileEntity* profile = entity.remote();
        if (!profile)
            continue;
        if (const auto& info = profile->subInfo) {
            // The moment of expiry itself already counts as expired.
            if (now >= info->expire) {
                inactive.push_back({*profile, InactiveReason::expired, info->expire});
                continue;
            }
            // Both directions count against the quota: with a total of 100, an upload of 30 and a
            // download of 70 leave nothing and the profile is listed.
            if (info->upload + info->download >= info->total) {
                inactive.push_back({*profile, InactiveReason::noTraffic, std::nullopt});
                continue;
            }
        }
        const auto failing = failingSince.find(profile->id);
        if (failing == failingSince.end())
            continue;
        const QDateTime& since = failing->second;
        // With failures since Monday 10:00 the profile is listed from Thursday 10:00 on. A mark
        // older than the last successful update is outdated and is ignored.
        if (since.msecsTo(now) >= failingFor && since >= profile->lastUpdate)
            inactive.push_back({*profile, InactiveReason::updateFailing, since});
    }
    return inactive;
}

ProfilesNotifier::ProfilesNotifier()
    : AppLogger(u"ProfilesNotifier"_s) {}

ProfilesNotifier::~ProfilesNotifier() = default;

QCoro::Task<ProfileList> ProfilesNotifier::build(platform::Ref ref) {
    // The listening of the previous build ends before anything is awaited, so lists in the old
    // order do not arrive while the new build waits for the repository.
    listening_ = {};
    const auto [by, mode] = ref.watch(profilesSortNotifierProvider);
    auto reading = ref.watchFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    // This build was given up during the await. Listening now would put a stale subscription into
    // listening_, so it ends with an empty list that nobody needs.
    if (!ref.isActive())
        co_return ProfileList();
    QPointer<ProfilesNotifier> self(this);
    // Carries the first list from the callback to the await at the end of build(). It is shared
    // because the callback can outlive this coroutine.
    auto first = std::make_shared<platform::detail::FirstSettled<ProfileRepository::ProfileList>>();
    // Belongs to this listening alone, unlike listed_, which is a member and survives a rebuild.
    // That is why both are needed to tell whether a change follows on a known list.
    auto delivered = std::make_shared<bool>(false);
    listening_ = repository->watchAllUpdates(by, mode).listen(
        [self, first, delivered](const ProfileRepository::Update& update) {
            const ProfileRepository::ProfileList& next = update.list;
            if (self) {
                // A list after an error, or the first of a listening, is compared with nothing.
                const bool follows = *delivered && self->listed_;
                // An error in between resets the change: after list, error, list, the last one is
                // reported as a reset and a view has to take it as a whole.
                self->lastChange_ = follows && next ? update.change : ProfileListChange{};
                self->listed_ = next.has_value();
                ++self->lists_;
            }
            if (!*delivered) {
                *delivered = true;
                // The first result becomes the return value of build(), or its exception. Only
                // later ones go through setState().
                first->offer(next);
                return;
            }
            if (!self)
                return;
            if (next)
                self->setState(State::data(*next));
            else
                self->setState(State::error(platform::Error::of(next.error())));
        },
        [self](const platform::Error& error) {
            if (self)
                self->setState(State::error(platform::Error::of(ProfileFailure::unexpected(error))));
        });
    // The callback holds a QPointer because it may run when the notifier itself is already
    // destroyed.
    ref.onDispose([self] {
        if (self)
            self->listening_ = {};
    });
    auto firstList = co_await first->wait();
    if (!firstList)
        throw firstList.error();
    co_return std::move(*firstList);
}

QCoro::Task<void> ProfilesNotifier::selectActiveProfile(QString id) {
    loggy().debug(u"changing active profile to: "_s + bracketed(id));
    // Taken while the notifier surely exists. After the awaits below neither ref() nor loggy() may
    // be used, hence the separate appLogger() for the warning.
    const platform::Ref handle = ref();
    auto impact = handle.notifier(hapticServiceProvider).lightImpact();
    co_await impact;
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    auto setting = repository->setAsActive(id);
    auto outcome = co_await setting();
    if (!outcome) {
        appLogger(u"ProfilesNotifier"_s)
            .warning(u"failed to set "_s + bracketed(id) + u" as active profile"_s, platform::Error::of(outcome.error()));
        throw outcome.error();
    }
}

QCoro::Task<void> ProfilesNotifier::togglePin(ProfileEntity profile) {
    // The new value is the opposite of what the passed record says, not of what is stored, so a
    // stale record can ask for the state that already holds.
    const bool pinned = !profile.pinned();
    loggy().debug(u"toggling pin for profile: "_s + bracketed(profile.id()) + u" -> "_s +
                  (pinned ? u"true"_s : u"false"_s));
    const platform::Ref handle = ref();
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    auto outcome = co_await repository->setPinned(profile.id(), pinned)();
    if (!outcome) {
        appLogger(u"ProfilesNotifier"_s)
            .warning(u"failed to toggle pin for "_s + bracketed(profile.id()), platform::Error::of(outcome.error()));
        throw outcome.error();
    }
}

QCoro::Task<QString> ProfilesNotifier::generateConfig(ProfileEntity profile) {
    const platform::Ref handle = ref();
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    auto outcome = co_await repository->generateConfig(profile.id())();
    if (!outcome) {
        appLogger(u"ProfilesNotifier"_s).warning(u"error generating config"_s, platform::Error::of(outcome.error()));
        throw outcome.error();
    }
    co_return std::move(*outcome);
}

// The common part of single and bulk deletion: it shows no toast and throws the failure, so each
// caller decides what the user sees. For an active profile the connection is aborted before the
// record is deleted.
QCoro::Task<void> ProfilesNotifier::deleteOne(ProfileEntity profile) {
    // A logger of its own: this notifier may be gone after any await.
    const Logger log = appLogger(u"ProfilesNotifier"_s);
    log.debug(u"deleting profile: "_s + profile.name());
    const platform::Ref handle = ref();
    const bool wasActive = profile.active();
    if (wasActive) {
        auto aborting = handle.notifier(connectionNotifierProvider).abortConnection();
        co_await aborting;
    }
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    auto outcome = co_await repository->deleteById(profile.id(), wasActive)();
    if (!outcome) {
        log.warning(u"failed to delete profile"_s, platform::Error::of(outcome.error()));
        throw outcome.error();
    }
    log.info(u"successfully deleted profile, was active? ["_s + (wasActive ? u"true"_s : u"false"_s) + u"]"_s);
    // Stays empty when the active profile can not be read. The deletion has already succeeded by
    // then, so that failure is only logged and not thrown.
    std::optional<ProfileEntity> active;
    try {
        auto activeReading = handle.readFuture(activeProfileProvider);
        active = co_await activeReading;
    } catch (...) {
        log.warning(u"the active profile after a deletion is unknown"_s, platform::Error::current());
    }
    const std::optional<QString> activeId = active ? std::optional<QString>(active->id()) : std::nullopt;
    // Two settings can refer to a profile by id. One that named the deleted profile is moved to
    // the profile active now, or cleared when there is none: after deleting "a" with "b" active, a
    // setting of "a" becomes "b". Other values are left alone.
    for (const auto* option : {&ConfigOptions::extraSecurityProfileId, &ConfigOptions::unblockerProfileId}) {
        if (handle.read(*option) != std::optional<QString>(profile.id()))
            continue;
        auto storing = handle.notifier(*option).update(activeId);
        co_await storing;
    }
}

QCoro::Task<void> ProfilesNotifier::deleteProfile(ProfileEntity profile) {
    // Copied before deleteOne(), as the notifier may not survive the deletion and the toast is
    // still to be shown.
    const platform::Ref handle = ref();
    auto deleting = deleteOne(std::move(profile));
    co_await deleting;
    auto texts = handle.readFuture(translationsProvider);
    const auto translations = co_await texts;
    handle.read(inAppNotificationControllerProvider)->showSuccessToast(translations->pages().profiles().msg().delete_().success());
}

std::vector<ProfileEntity> ProfilesNotifier::deletionOrder(std::vector<ProfileEntity> profiles) {
    // For A (active), B, C the order becomes B, C, A, so the connection is aborted only after the
    // others were handled. The stable variant keeps B before C.
    std::stable_partition(profiles.begin(), profiles.end(), [](const ProfileEntity& p) { return !p.active(); });
    return profiles;
}

QCoro::Task<void> ProfilesNotifier::deleteProfiles(std::vector<ProfileEntity> profiles) {
    const platform::Ref handle = ref();
    const auto ordered = deletionOrder(std::move(profiles));
    int deleted = 0;
    // One after the other, so that the order above holds; a failure does not stop the rest.
    for (const ProfileEntity& profile : ordered) {
        try {
            auto deleting = deleteOne(profile);
            co_await deleting;
            ++deleted;
        } catch (...) {
            // Logged by deleteOne; the count tells the user.
        }
    }
    auto texts = handle.readFuture(translationsProvider);
    const auto translations = co_await texts;
    const auto& msg = translations->pages().profiles().msg().delete_();
    const auto toasts = handle.read(inAppNotificationControllerProvider);
    const int total = static_cast<int>(ordered.size());
    // Three profiles with one failure give an error toast with 2 of 3. An empty selection compares
    // 0 with 0 and takes the success branch.
    if (deleted == total)
        toasts->showSuccessToast(msg.bulkSuccess(deleted));
    else
        toasts->showErrorToast(msg.bulkPartial(deleted, total));
}

QCoro::Task<std::vector<InactiveProfile>> ProfilesNotifier::findInactive() {
    platform::Ref handle = ref();
    auto reading = handle.readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    // Takes one snapshot from the repository's stream, independent of the order and the state of
    // this notifier.
    auto firstList = platform::firstValue(repository->watchAll(ProfilesSort::lastUpdate, SortMode::ascending));
    const auto list = co_await firstList;
    if (!list)
        throw list.error();
    // The failure times are those the update worker stored, read with its own parser so both agree
    // on the format.
    const auto failing = ForegroundProfilesUpdateNotifier::readFailingSince(*loadedPreferences(handle));
    co_return findInactiveProfiles(*list, failing, handle.read(clockProvider)->now());
}

const platform::NotifierProvider<ProfilesSortNotifier> profilesSortNotifierProvider{"profilesSortNotifierProvider",
                                                                                    platform::Lifetime::autoDispose()};

const platform::AsyncNotifierProvider<ProfilesNotifier> profilesNotifierProvider{"profilesNotifierProvider",
                                                                                 platform::Lifetime::autoDispose()};
