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
    ProviderBase(QString name, Lifetime lifetime)
        : name_(std::move(name))
        , lifetime_(lifetime) {}

private:
    friend class provider_detail::Core;
    virtual std::unique_ptr<provider_detail::ElementBase> createElement(provider_detail::Core& core) const = 0;

    QString name_;
    Lifetime lifetime_;
};

namespace provider_detail {

// The half every descriptor kind shares: it keeps the builder and makes the kind's element from it. Overrides reuse
// makeElement with a builder of their own.
template <typename BuilderT, typename ElementT> class BuiltProvider : public ProviderBase {
public:
    using Builder = BuilderT;
    using Element = ElementT;

    static std::unique_ptr<ElementBase> makeElement(const ProviderBase& identity, Core& core,
                                                    std::shared_ptr<const Builder> build) {
        return std::make_unique<Element>(identity, core, std::move(build));
    }

protected:
    BuiltProvider(QString name, Lifetime lifetime, Builder build)
        : ProviderBase(std::move(name), lifetime)
        , build_(std::make_shared<const Builder>(std::move(build))) {}

private:
    std::unique_ptr<ElementBase> createElement(Core& core) const override { return makeElement(*this, core, build_); }

    std::shared_ptr<const Builder> build_;
};

} // namespace provider_detail

// A descriptor with a state type: `Value` is what read/watch/listen hand out.
template <typename P>
concept ProviderDescriptor = std::derived_from<P, ProviderBase> && requires {
    typename P::Value;
};

} // namespace platform
