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

template <typename T> class ProviderElement final : public StateElement<T> {
public:
    using Builder = std::function<T(Ref&)>;

    ProviderElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Builder> build)
        : StateElement<T>(identity, core)
        , build_(std::move(build)) {}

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
class Provider final
    : public provider_detail::BuiltProvider<std::function<T(Ref&)>, provider_detail::ProviderElement<T>> {
public:
    using Value = T;
    using typename Provider::BuiltProvider::Builder;

    template <typename F>
    requires std::constructible_from<Builder, F> Provider(QString name, Lifetime lifetime, F&& build)
        : Provider::BuiltProvider(std::move(name), lifetime,
                                  provider_detail::eagerBuilder<Builder>(std::forward<F>(build))) {}
};

} // namespace platform
