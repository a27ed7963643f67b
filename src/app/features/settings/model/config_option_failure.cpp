#include "features/settings/model/config_option_failure.h"

#include "gen/translations.h"

QString caughtErrorText(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.toString();
    } catch (...) {
        return platform::Error{error, {}}.message();
    }
}

bool sameCaughtError(const std::exception_ptr& a, const std::exception_ptr& b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return caughtErrorText(a) == caughtErrorText(b);
}

bool sameStackTrace(const platform::StackTrace& a, const platform::StackTrace& b) {
    // Whether each has one: resolving traces to compare them would read the debug information on the GUI thread,
    // and failures that are otherwise the same were caught at the same place.
    return a.isEmpty() == b.isEmpty();
}

Presentation ConfigOptionUnexpectedFailure::present(const Translations& t) const {
    return {t.errors().unexpected(), std::nullopt};
}

QString ConfigOptionUnexpectedFailure::toString() const {
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("ConfigOptionFailure.unexpected(error: ") + caughtErrorText(error) +
           QStringLiteral(", stackTrace: ") + trace + QLatin1Char(')');
}

bool ConfigOptionUnexpectedFailure::operator==(const ConfigOptionUnexpectedFailure& other) const {
    return sameCaughtError(error, other.error) && sameStackTrace(stackTrace, other.stackTrace);
}
