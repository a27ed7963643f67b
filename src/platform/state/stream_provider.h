#pragma once

#include "async/stream.h"
#include "async/subscription.h"
#include "state/async_element.h"
#include "state/async_value.h"
#include "state/provider_base.h"
#include "state/ref.h"

#include <functional>
#include <memory>

namespace platform {

namespace provider_detail {

template <typename T>
class StreamElement final : public AsyncElement<T> {
public:
    using Builder = std::function<Stream<T>(Ref&)>;

    StreamElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Builder> build)
        : AsyncElement<T>(identity, core), build_(std::move(build)) {}

    void performBuild() override {
        this->beginInline();
        Ref ref = this->currentRef();
        std::optional<Stream<T>> stream;
        {
            BuildScope scope(*this);
            try {
                stream.emplace((*build_)(ref));
            } catch (...) {
                this->settle(AsyncValue<T>::error(Error::current()));
            }
        }
        if (stream) {
            const auto generation = this->generation();
            subscription_ = stream->listen(Observer<T>{
                [this, generation](const T& value) {
                    if (generation->element)
                        this->settle(AsyncValue<T>::data(value));
                },
                [this, generation](const Error& error) {
                    if (generation->element)
                        this->settle(AsyncValue<T>::error(error));
                },
                {},
            });
        }
        this->finishInline();
    }

    void endBuild() override { subscription_.cancel(); }

private:
    std::shared_ptr<const Builder> build_;
    Subscription subscription_;
};

} // namespace provider_detail

// A provider of the latest event of a stream: loading until the first one, then each value or error as it comes
// (an error does not end the stream). The stream is listened to from the build until the next rebuild or
// disposal; its end keeps the last state.
template <typename T>
class StreamProvider final : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Builder = std::function<Stream<T>(Ref&)>;
    using Element = provider_detail::StreamElement<T>;

    StreamProvider(QString name, Lifetime lifetime, Builder build)
        : ProviderBase(std::move(name), lifetime), build_(std::make_shared<const Builder>(std::move(build))) {}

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
