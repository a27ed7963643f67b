#pragma once

#include "state/debug_text.h"
#include "state/eager_builder.h"
#include "state/provider_base.h"

#include <QHashFunctions>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <unordered_map>

namespace platform {

namespace provider_detail {

template <typename Arg>
struct FamilyArgHash {
    std::size_t operator()(const Arg& arg) const {
        if constexpr (requires { std::hash<Arg>{}(arg); })
            return std::hash<Arg>{}(arg);
        else
            return static_cast<std::size_t>(qHash(arg));
    }
};

// The member builder: the provider's builder with the family's argument appended.
template <typename Builder, typename Arg>
struct WithArg;

template <typename R, typename... Params, typename Arg>
struct WithArg<std::function<R(Params...)>, Arg> {
    using Type = std::function<R(Params..., Arg)>;

    static std::function<R(Params...)> bind(const std::shared_ptr<const Type>& make, Arg arg) {
        return [make, arg = std::move(arg)](Params... params) -> R {
            return (*make)(std::forward<Params>(params)..., arg);
        };
    }
};

} // namespace provider_detail

// Providers parameterised by an argument (hashable and comparable with ==): family(arg) is the descriptor of
// that argument, the same object for equal arguments, named "<family name>(<argument>)". Each member has its own
// state and lifetime in a container, so one member is disposed independently of the others.
//
//   inline const Family<FutureProvider<Profile>, ChainType> chainProfileFamily{
//       "chainProfileFamily", Lifetime::keepAlive(), [](Ref ref, ChainType type) -> QCoro::Task<Profile> {...}};
//
// The builder is P's builder with the argument as its last parameter. A member descriptor lives while a container
// holds its state (or an override names it): once no container does, it is freed, and family(arg) makes a new one
// that builds afresh. So a family keyed by tag costs nothing for tags that are gone; call family(arg) where it is
// used rather than keeping the reference.
template <ProviderDescriptor P, typename Arg>
class Family final : private provider_detail::MemberOwner {
public:
    using Builder = typename provider_detail::WithArg<typename P::Builder, Arg>::Type;

    template <typename F>
        requires std::constructible_from<Builder, F>
    Family(QString name, Lifetime lifetime, F&& build)
        : name_(std::move(name))
        , lifetime_(lifetime)
        , build_(std::make_shared<const Builder>(provider_detail::eagerBuilder<Builder>(std::forward<F>(build)))) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    const P& operator()(const Arg& arg) const {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto member = std::make_unique<P>(QString(name_ % QLatin1Char('(') % debugText(arg) % QLatin1Char(')')), lifetime_,
                                              provider_detail::WithArg<typename P::Builder, Arg>::bind(build_, arg));
            provider_detail::MemberAccess::setOwner(*member, this);
            it = members_.emplace(arg, std::move(member)).first;
            argOf_.emplace(it->second.get(), &it->first);
        }
        return *it->second;
    }

    const QString& name() const { return name_; }
    // The member descriptors alive now.
    std::size_t memberCount() const { return members_.size(); }

private:
    QString name_;
    Lifetime lifetime_;
    std::shared_ptr<const Builder> build_;
    void released(const ProviderBase& member) const override {
        const auto link = argOf_.find(&member);
        if (link == argOf_.end())
            return;
        const auto it = members_.find(*link->second);
        argOf_.erase(link);
        members_.erase(it);
    }

    mutable std::unordered_map<Arg, std::unique_ptr<P>, provider_detail::FamilyArgHash<Arg>> members_;
    mutable std::unordered_map<const ProviderBase*, const Arg*> argOf_;
};

} // namespace platform
