/*
 * Gives the unexpected statistics failure its user text, its diagnostic text and its equality.
 */
#include "features/stats/model/stats_failure.h"

#include "features/settings/model/config_option_failure.h"
#include "gen/translations.h"

// The user gets the general message without details; the caught error goes into toString instead.
Presentation StatsUnexpectedFailure::present(const Translations& t) const {
    return {t.errors().unexpected(), std::nullopt};
}

QString StatsUnexpectedFailure::toString() const {
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("StatsFailure.unexpected(error: ") + caughtErrorText(error) + QStringLiteral(", stackTrace: ") +
           trace + QLatin1Char(')');
}

// The same error caught with a different stack trace counts as different.
bool StatsUnexpectedFailure::operator==(const StatsUnexpectedFailure& other) const {
    return sameCaughtError(error, other.error) && sameStackTrace(stackTrace, other.stackTrace);
}
