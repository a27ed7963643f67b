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

template <typename T> class StreamElement final : public AsyncElement<T> {
public:
    using Builder = std::function<Stream<T>(Ref&)>;

    StreamElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Builder> build)
        : AsyncElement<T>(identity, core)
        , build_(std::move(build)) {}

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
            // A source that fails to start is an error state like a throwing builder; the inline build must end.
            try {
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
            } catch (...) {
                this->settle(AsyncValue<T>::error(Error::current()));
            }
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
class StreamProvider final
    : public provider_detail::BuiltProvider<std::function<Stream<T>(Ref&)>, provider_detail::StreamElement<T>> {
public:
    using Value = AsyncValue<T>;

    StreamProvider(QString name, Lifetime lifetime, typename StreamProvider::Builder build)
        : StreamProvider::BuiltProvider(std::move(name), lifetime, std::move(build)) {}
};

} // namespace platform
