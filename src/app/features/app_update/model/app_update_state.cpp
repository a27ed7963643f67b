/*
 * Supplies the texts and the comparison for the outcome of an update check. The user is shown only
 * a general message for a failure, while toString() carries the caught error and its trace. The
 * text of an Error state contains the failure's own text.
 */
#include "features/app_update/model/app_update_state.h"

#include "features/settings/model/config_option_failure.h"
#include "gen/translations.h"

Presentation AppUpdateUnexpectedFailure::present(const Translations& t) const {
    return {t.errors().unexpected(), std::nullopt};
}

QString AppUpdateUnexpectedFailure::toString() const {
    // An empty trace is written as the word null, so the field is not left blank.
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("AppUpdateFailure.unexpected(error: ") + caughtErrorText(error) +
           QStringLiteral(", stackTrace: ") + trace + u')';
}

bool AppUpdateUnexpectedFailure::operator==(const AppUpdateUnexpectedFailure& other) const {
    // Caught exceptions have no equality of their own, so helpers compare the errors and the
    // traces, and both must agree.
    return sameCaughtError(error, other.error) && sameStackTrace(stackTrace, other.stackTrace);
}

QString toString(const AppUpdateState& state) {
    using namespace app_update_state;
    return std::visit(
        [](const auto& s) -> QString {
            using S = std::decay_t<decltype(s)>;
            // The branch is chosen at compile time, so error and versionInfo are read only from
            // types that have them. The last branch takes every type not named before it: a new
            // alternative would print as notAvailable() until it gets its own branch.
            if constexpr (std::is_same_v<S, Initial>)
                return QStringLiteral("AppUpdateState.initial()");
            else if constexpr (std::is_same_v<S, Disabled>)
                return QStringLiteral("AppUpdateState.disabled()");
            else if constexpr (std::is_same_v<S, Checking>)
                return QStringLiteral("AppUpdateState.checking()");
            else if constexpr (std::is_same_v<S, Error>)
                return QStringLiteral("AppUpdateState.error(error: ") + s.error.toString() + u')';
            else if constexpr (std::is_same_v<S, Available>)
                return QStringLiteral("AppUpdateState.available(versionInfo: ") + s.versionInfo.toString() + u')';
            else if constexpr (std::is_same_v<S, Ignored>)
                return QStringLiteral("AppUpdateState.ignored(versionInfo: ") + s.versionInfo.toString() + u')';
            else
                return QStringLiteral("AppUpdateState.notAvailable()");
        },
        state);
}
