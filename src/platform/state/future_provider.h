#pragma once

#include "state/async_element.h"
#include "state/async_value.h"
#include "state/provider_base.h"
#include "state/ref.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace platform {

namespace provider_detail {

template <typename T> class FutureElement final : public AsyncElement<typename AsyncValueOf<T>::ValueType> {
public:
    using Builder = std::function<QCoro::Task<T>(Ref)>;

    FutureElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Builder> build)
        : AsyncElement<typename AsyncValueOf<T>::ValueType>(identity, core)
        , build_(std::move(build)) {}

    void performBuild() override {
        this->runBuild([this, ref = this->currentRef()] { return (*build_)(ref); }, build_);
    }

private:
    std::shared_ptr<const Builder> build_;
};

} // namespace provider_detail

// A provider of the result of a task: loading, then the data or the error (with its stack trace). The builder takes
// the Ref by value (it must outlive the task's awaits); a coroutine lambda's captures stay alive until it ends.
template <typename T>
class FutureProvider final
    : public provider_detail::BuiltProvider<std::function<QCoro::Task<T>(Ref)>, provider_detail::FutureElement<T>> {
public:
    using Value = AsyncValueOf<T>;

    FutureProvider(QString name, Lifetime lifetime, typename FutureProvider::Builder build)
        : FutureProvider::BuiltProvider(std::move(name), lifetime, std::move(build)) {}
};

} // namespace platform
