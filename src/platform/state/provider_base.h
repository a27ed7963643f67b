#pragma once

#include "state/lifetime.h"

#include <QString>
#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

namespace platform {

class ProviderBase;

namespace provider_detail {
class Core;
class ElementBase;
struct MemberAccess;

// Told when no container holds the state of one of its descriptors any more (a family then frees the member).
class MemberOwner {
public:
    virtual void released(const ProviderBase& member) const = 0;

protected:
    ~MemberOwner() = default;
};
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
    friend struct provider_detail::MemberAccess;
    virtual std::unique_ptr<provider_detail::ElementBase> createElement(provider_detail::Core& core) const = 0;

    QString name_;
    Lifetime lifetime_;
    // Containers holding its state (plus one for good once it is overridden); the owner hears when none is left.
    mutable int holds_ = 0;
    const provider_detail::MemberOwner* owner_ = nullptr;
    // The element of the container that last made one for it: spares that container a hash lookup per use.
    mutable const provider_detail::Core* cachedCore_ = nullptr;
    mutable provider_detail::ElementBase* cachedElement_ = nullptr;
};

namespace provider_detail {

struct MemberAccess {
    static void setOwner(ProviderBase& member, const MemberOwner* owner) { member.owner_ = owner; }
    static int holds(const ProviderBase& member) { return member.holds_; }
    static void hold(const ProviderBase& member) { ++member.holds_; }
    // May free the descriptor: the caller must not touch it afterwards.
    static void letGo(const ProviderBase& member) {
        if (--member.holds_ == 0 && member.owner_)
            member.owner_->released(member);
    }
};

} // namespace provider_detail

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

public:
    // A projection of this provider's state: watched or listened to, it rebuilds or calls only when
    // project(state) changes (operator==). project takes the state by const reference.
    template <typename F>
    auto select(F project) const;
};

} // namespace provider_detail

// A provider seen through a projection of its state (made by select): `Value` is the state, `Result` what the
// projection gives.
template <typename V, typename F>
class Selection {
public:
    using Value = V;
    using Result = std::decay_t<std::invoke_result_t<const F&, const V&>>;

    Selection(const ProviderBase& provider, F project) : provider_(&provider), project_(std::move(project)) {}

    const ProviderBase& provider() const { return *provider_; }
    const F& project() const { return project_; }

private:
    const ProviderBase* provider_;
    F project_;
};

namespace provider_detail {
template <typename BuilderT, typename ElementT>
template <typename F>
auto BuiltProvider<BuilderT, ElementT>::select(F project) const {
    return Selection<typename ElementT::StateValue, F>(*this, std::move(project));
}
} // namespace provider_detail

template <typename T>
inline constexpr bool isSelection = false;
template <typename V, typename F>
inline constexpr bool isSelection<Selection<V, F>> = true;

// A descriptor with a state type: `Value` is what read/watch/listen hand out.
template <typename P>
concept ProviderDescriptor = std::derived_from<P, ProviderBase> && requires {
    typename P::Value;
};

} // namespace platform
