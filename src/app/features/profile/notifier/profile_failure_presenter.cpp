/*
 * Reports a profile failure to the user without making the caller wait. The presenter from the
 * provider logs the failure at once, then starts a detached coroutine that loads the translations
 * and opens the dialog matching the kind of failure.
 */
#include "features/profile/notifier/profile_failure_presenter.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/model/error_presenter.h"
#include "core/router/dialog/dialog_notifier.h"
#include "gen/translations.h"

#include <QPointer>

ProfileFailurePresenter logOnlyProfileFailurePresenter() {
    return [](const ProfileFailure& failure, const QString& title) {
        appLogger(QStringLiteral("ProfileFailurePresenter")).warning(title + QStringLiteral(": ") + failure.toString());
    };
}

QCoro::Task<void> showProfileFailure(DialogNotifier& dialogs, const Translations& t, ProfileFailure failure,
                                     QString title) {
    // The pointer looks into the by-value parameter, which lives in the coroutine frame, so it
    // stays valid while the dialog is awaited.
    if (const auto* download = std::get_if<ProfileDownloadFailure>(&failure.value())) {
        auto showing = dialogs.showDownloadFailure(*download, std::move(title));
        co_await showing;
        co_return;
    }
    auto showing = dialogs.showCustomAlertFromErr(ErrorPresenter(t).presentError(failure, title));
    co_await showing;
}

ProfileFailurePresenter dialogProfileFailurePresenter(platform::Ref& ref) {
    const platform::Ref handle = ref;
    return [handle](const ProfileFailure& failure, const QString& title) {
        logOnlyProfileFailurePresenter()(failure, title);
        // Everything goes in as parameters, which are copied into the coroutine frame. Captures
        // would die with this temporary lambda at the first suspension.
        platform::startDetached([](platform::Ref owner, ProfileFailure shown, QString heading) -> QCoro::Task<void> {
            // The dialog service may be destroyed while the translations load, so it is checked
            // again before use.
            QPointer<DialogNotifier> dialogs = &owner.notifier(dialogNotifierProvider);
            auto texts = owner.readFuture(translationsProvider);
            const auto translations = co_await texts;
            if (!dialogs)
                co_return;
            auto showing = showProfileFailure(*dialogs, *translations, std::move(shown), std::move(heading));
            co_await showing;
        }(handle, failure, title));
    };
}

const platform::Provider<ProfileFailurePresenter> profileFailurePresenterProvider{
    "profileFailurePresenterProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return dialogProfileFailurePresenter(ref); }};
