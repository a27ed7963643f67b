#include "features/profile/notifier/profile_failure_presenter.h"

#include "core/logger/logger.h"

ProfileFailurePresenter logOnlyProfileFailurePresenter() {
    return [](const ProfileFailure& failure, const QString& title) {
        appLogger(QStringLiteral("ProfileFailurePresenter")).warning(title + QStringLiteral(": ") + failure.toString());
    };
}
