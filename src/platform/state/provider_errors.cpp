/*
 * Words the what() text of the provider errors, all of them std::logic_error.
 */
#include "state/provider_errors.h"

namespace platform {

// The base class is initialized before chain_, so the message is joined before the chain is moved.
ProviderCycleError::ProviderCycleError(QStringList chain)
    : std::logic_error(QString(QStringLiteral("dependency cycle: ") % chain.join(QStringLiteral(" -> "))).toStdString())
    , chain_(std::move(chain)) {}

ProviderDisposedError::ProviderDisposedError(const QString& providerName)
    : std::logic_error(QString(providerName % QStringLiteral(" was used after it was rebuilt or disposed")).toStdString()) {}

AsyncValueLoadingError::AsyncValueLoadingError() : std::logic_error("the value is still loading") {}

} // namespace platform
