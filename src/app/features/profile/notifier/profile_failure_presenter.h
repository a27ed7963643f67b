#pragma once

#include "features/profile/model/profile_failure.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class DialogNotifier;
class Translations;

// Shows a profile failure under a title (the profile screens' showProfileFailure).
using ProfileFailurePresenter = std::function<void(const ProfileFailure& failure, const QString& title)>;

ProfileFailurePresenter logOnlyProfileFailurePresenter();

// A download failure in the download-failure dialog, any other failure as an alert titled with title.
QCoro::Task<void> showProfileFailure(DialogNotifier& dialogs, const Translations& t, ProfileFailure failure,
                                     QString title);

// The presenter of the run: the failure is logged and shown through the dialog service.
ProfileFailurePresenter dialogProfileFailurePresenter(platform::Ref& ref);

extern const platform::Provider<ProfileFailurePresenter> profileFailurePresenterProvider;
