#pragma once

#include "state/eager_builder.h"
#include "state/element.h"
#include "state/provider_base.h"
#include "state/ref.h"

#include <concepts>
#include <functional>
#include <memory>

namespace platform {

namespace provider_detail {

template <typename T>
class ProviderElement final : public StateElement<T> {
public:
    using Builder = std::function<T(Ref&)>;

    ProviderElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Builder> build)
        : StateElement<T>(identity, core), build_(std::move(build)) {}

    void performBuild() override {
        typename StateElement<T>::State next;
        Ref ref = this->currentRef();
        {
            BuildScope scope(*this);
            try {
                next.template emplace<1>((*build_)(ref));
            } catch (...) {
                next = Error::current();
            }
        }
        this->setState(std::move(next), this->buildChange());
    }

private:
    std::shared_ptr<const Builder> build_;
};

} // namespace provider_detail

// A provider of a value computed from other providers. Dependents hear of a rebuild only when the new value
// differs (operator==, when T has one). A build that throws leaves the error as its state: read and watch rethrow
// it as it was thrown.
template <typename T>
class Provider final : public ProviderBase {
public:
    using Value = T;
    using Builder = std::function<T(Ref&)>;
    using Element = provider_detail::ProviderElement<T>;

    template <typename F>
        requires std::constructible_from<Builder, F>
    Provider(QString name, Lifetime lifetime, F&& build)
        : ProviderBase(std::move(name), lifetime)
        , build_(std::make_shared<const Builder>(provider_detail::eagerBuilder<Builder>(std::forward<F>(build)))) {}

    static std::unique_ptr<provider_detail::ElementBase> makeElement(const ProviderBase& identity,
                                                                     provider_detail::Core& core,
                                                                     std::shared_ptr<const Builder> build) {
        return std::make_unique<Element>(identity, core, std::move(build));
    }

private:
    std::unique_ptr<provider_detail::ElementBase> createElement(provider_detail::Core& core) const override {
        return makeElement(*this, core, build_);
    }

    std::shared_ptr<const Builder> build_;
};

} // namespace platform
