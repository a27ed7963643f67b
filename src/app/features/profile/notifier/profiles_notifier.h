#pragma once

#include "async/stream.h"
#include "core/logger/logger.h"
#include "core/preferences/preference_converters.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_list_change.h"
#include "features/profile/model/profile_sort_enum.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The user's order of the profile list, mirrored from the preference "profiles_sort".
class ProfilesSortNotifier : public platform::Notifier<ProfilesSortOrder> {
public:
    ProfilesSortOrder build(platform::Ref& ref) override;

    // Stores the key with its natural direction: names ascending, update times descending.
    QCoro::Task<void> changeSort(ProfilesSort by);
    QCoro::Task<void> toggleMode();

    static SortMode naturalMode(ProfilesSort by);
};

extern const platform::NotifierProvider<ProfilesSortNotifier> profilesSortNotifierProvider;

using ProfileList = std::vector<ProfileEntity>;

// The inactive remote profiles of a list: expired, out of traffic, or failing to update for 72 hours since their
// last successful update. The first rule that matches decides; local profiles are never inactive.
std::vector<InactiveProfile> findInactiveProfiles(const ProfileList& profiles,
                                                  const std::map<QString, QDateTime>& failingSince,
                                                  const QDateTime& now);

// All stored profiles in the user's order, and what the list offers on them. Failures of the operations are
// logged here and thrown as the ProfileFailure for the caller to show.
class ProfilesNotifier : public platform::AsyncNotifier<ProfileList>, private AppLogger {
public:
    ProfilesNotifier();
    ~ProfilesNotifier() override;

    QCoro::Task<ProfileList> build(platform::Ref ref) override;

    QCoro::Task<void> selectActiveProfile(QString id);
    QCoro::Task<void> togglePin(ProfileEntity profile);
    // Shows "Profile deleted" on success; a failure is thrown without a toast.
    QCoro::Task<void> deleteProfile(ProfileEntity profile);
    // The active profile last; failures are skipped and the outcome is one toast.
    QCoro::Task<void> deleteProfiles(std::vector<ProfileEntity> profiles);
    QCoro::Task<QString> generateConfig(ProfileEntity profile);
    QCoro::Task<std::vector<InactiveProfile>> findInactive();

    // The non-active profiles first in their given order, then the active ones.
    static std::vector<ProfileEntity> deletionOrder(std::vector<ProfileEntity> profiles);

    // How the list of the state differs from the list before it (rows numbered in the new list), and how many lists
    // came so far: a view that showed list n - 1 can take list n by the change alone. A reset when not known.
    const ProfileListChange& lastChange() const { return lastChange_; }
    quint64 listCount() const { return lists_; }

private:
    QCoro::Task<void> deleteOne(ProfileEntity profile);

    platform::Subscription listening_;
    ProfileListChange lastChange_;
    bool listed_ = false;
    quint64 lists_ = 0;
};

extern const platform::AsyncNotifierProvider<ProfilesNotifier> profilesNotifierProvider;
