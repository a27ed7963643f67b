#pragma once

#include "features/profile/model/profile_failure.h"
#include "state/providers.h"

#include <functional>

// Shows a profile failure under a title (the profile screens' showProfileFailure). Bound by the profile screens;
// until then a failure shown this way only reaches the log.
using ProfileFailurePresenter = std::function<void(const ProfileFailure& failure, const QString& title)>;

ProfileFailurePresenter logOnlyProfileFailurePresenter();

inline const platform::Provider<ProfileFailurePresenter> profileFailurePresenterProvider{
    "profileFailurePresenterProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return logOnlyProfileFailurePresenter(); }};
