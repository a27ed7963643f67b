#pragma once

#include <QStringList>

#include <stdexcept>

namespace platform {

// A provider that (through its dependencies) needs its own value. The chain names the providers from the one
// that closed the loop back to itself: "aProvider -> bProvider -> aProvider".
class ProviderCycleError : public std::logic_error {
public:
    explicit ProviderCycleError(QStringList chain);
    const QStringList& chain() const { return chain_; }

private:
    QStringList chain_;
};

// A provider's handle used after its build ended (the provider was rebuilt or disposed), or a provider asked
// for while its container is being destroyed.
class ProviderDisposedError : public std::logic_error {
public:
    explicit ProviderDisposedError(const QString& providerName);
};

// The value of an asynchronous state asked for while it is loading and holds no earlier value.
class AsyncValueLoadingError : public std::logic_error {
public:
    AsyncValueLoadingError();
};

} // namespace platform
