#pragma once

#include "state/lifetime.h"

#include <QString>

#include <concepts>
#include <memory>

namespace platform {

namespace provider_detail {
class Core;
class ElementBase;
} // namespace provider_detail

// An immutable provider descriptor: a debug name, a lifetime and how to build its state. It holds no state (that
// lives in a ProviderContainer); its identity is its address, so descriptors are neither copied nor moved.
// Declare them as `inline const` globals.
class ProviderBase {
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const QString& name() const { return name_; }
    Lifetime lifetime() const { return lifetime_; }

protected:
    ProviderBase(QString name, Lifetime lifetime) : name_(std::move(name)), lifetime_(lifetime) {}

private:
    friend class provider_detail::Core;
    virtual std::unique_ptr<provider_detail::ElementBase> createElement(provider_detail::Core& core) const = 0;

    QString name_;
    Lifetime lifetime_;
};

// A descriptor with a state type: `Value` is what read/watch/listen hand out.
template <typename P>
concept ProviderDescriptor = std::derived_from<P, ProviderBase> && requires { typename P::Value; };

} // namespace platform
