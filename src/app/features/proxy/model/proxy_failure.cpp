/*
 * Builds, shows, prints and compares the failure of a proxy operation.
 */
#include "features/proxy/model/proxy_failure.h"

#include "features/settings/model/config_option_failure.h"
#include "gen/translations.h"

#include <stdexcept>

ProxyUnexpectedFailure ProxyUnexpectedFailure::refused(const QString& reply) {
    // A refusal is only text; wrapping it in an exception lets toString and the comparison treat
    // it like a thrown error.
    return ProxyUnexpectedFailure(std::make_exception_ptr(std::runtime_error(reply.toStdString())));
}

Presentation ProxyUnexpectedFailure::present(const Translations& t) const {
    return {t.errors().unexpected(), std::nullopt};
}

QString ProxyUnexpectedFailure::toString() const {
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("ProxyFailure.unexpected(error: ") + caughtErrorText(error) + QStringLiteral(", stackTrace: ") +
           trace + QLatin1Char(')');
}

bool ProxyUnexpectedFailure::operator==(const ProxyUnexpectedFailure& other) const {
    // An exception_ptr's own == only tells whether both refer to the same exception object, hence
    // the helper.
    return sameCaughtError(error, other.error) && sameStackTrace(stackTrace, other.stackTrace);
}
