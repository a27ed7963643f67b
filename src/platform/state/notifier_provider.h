/*
 * Connects notifier objects to the provider state machinery, in a synchronous and an asynchronous
 * variant. On a build, the element creates the notifier if it has none, points it back at itself,
 * gives it the current Ref and runs its build(), whose outcome becomes the provider's state. Later
 * builds reuse the object until teardown cuts the back pointer and lets go of it.
 */
#pragma once

#include "state/async_element.h"
#include "state/notifier.h"
#include "state/provider_base.h"
#include "state/ref.h"

#include <concepts>
#include <functional>
#include <memory>

namespace platform {

namespace provider_detail {

template <typename N> class NotifierElement final : public StateElement<typename N::State> {
public:
    using Create = std::function<std::unique_ptr<N>()>;

    NotifierElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Create> create)
        : StateElement<typename N::State>(identity, core)
        , create_(std::move(create)) {}

    // Rethrows what kept the notifier from being created.
    N& notifier() const {
        if (!notifier_) {
            // With no notifier, the state may hold the factory's error, which value() rethrows;
            // the disposed error is thrown only if value() returns.
            this->value();
            throw ProviderDisposedError(this->name());
        }
        return *notifier_;
    }

    void performBuild() override {
        typename StateElement<typename N::State>::State next;
        Ref ref = this->currentRef();
        {
            // The scope covers the factory as well as build(), and closes before the state is
            // published below.
            BuildScope scope(*this);
            try {
                // A factory that throws leaves notifier_ null, so the next build tries it again.
                // If build() throws instead, the notifier stays and notifier() still returns it
                // while the state is an error.
                if (!notifier_) {
                    notifier_ = (*create_)();
                    // Set before build() runs, because state() and setState() throw
                    // ProviderDisposedError while element_ is null.
                    static_cast<Notifier<typename N::State>&>(*notifier_).element_ = this;
                }
                notifier_->ref_ = ref;
                next.template emplace<1>(notifier_->build(ref));
            } catch (...) {
                next = Error::current();
            }
        }
        this->setState(std::move(next), this->buildChange());
    }

    void teardown() override {
        // Cleared before the reset, so a notifier that calls setState() from its destructor gets
        // ProviderDisposedError instead of reaching this element.
        if (notifier_)
            static_cast<Notifier<typename N::State>&>(*notifier_).element_ = nullptr;
        notifier_.reset();
    }

private:
    std::shared_ptr<const Create> create_;
    std::unique_ptr<N> notifier_;
};

template <typename N> class AsyncNotifierElement final : public AsyncElement<typename N::ValueType> {
public:
    using Create = std::function<std::unique_ptr<N>()>;

    AsyncNotifierElement(const ProviderBase& identity, Core& core, std::shared_ptr<const Create> create)
        : AsyncElement<typename N::ValueType>(identity, core)
        , create_(std::move(create)) {}

    // Rethrows what kept the notifier from being created.
    N& notifier() const {
        if (!notifier_) {
            // A failed creation is stored as an AsyncValue error, that is, as a value of the
            // state, so value() returns it without throwing and the error must be rethrown from
            // inside it.
            if (const Error* error = this->value().errorOrNull())
                error->rethrow();
            throw ProviderDisposedError(this->name());
        }
        return *notifier_;
    }

    void performBuild() override {
        if (!notifier_) {
            try {
                notifier_ = std::shared_ptr<N>((*create_)());
                static_cast<AsyncNotifier<typename N::BuildResult>&>(*notifier_).element_ = this;
            } catch (...) {
                // Without a notifier there is no task to run, so the error is published directly
                // and the next build calls the factory again.
                this->setState(AsyncValue<typename N::ValueType>::error(Error::current()), this->buildChange());
                return;
            }
        }
        Ref ref = this->currentRef();
        notifier_->ref_ = ref;
        // The lambda refers to the local ref, so it has to be called before this method returns;
        // the task is unaffected, since build() takes its own copy. Passing notifier_ shares
        // ownership with the running build.
        this->runBuild([&] { return notifier_->build(ref); }, notifier_);
    }

    void teardown() override {
        if (notifier_)
            static_cast<AsyncNotifier<typename N::BuildResult>&>(*notifier_).element_ = nullptr;
        // A build still running keeps its notifier until it ends.
        notifier_.reset();
    }

private:
    std::shared_ptr<const Create> create_;
    // Shared, unlike in NotifierElement, because a suspended build() still uses its notifier after
    // teardown; with element_ null, its later setState() throws.
    std::shared_ptr<N> notifier_;
};

} // namespace provider_detail

// A provider of a Notifier<S>; its state is S.
template <typename N>
class NotifierProvider final
    : public provider_detail::BuiltProvider<std::function<std::unique_ptr<N>()>, provider_detail::NotifierElement<N>> {
public:
    using NotifierType = N;
    using Value = typename N::State;

    // The default factory needs a default-constructible N only where it is actually used; a
    // notifier with constructor arguments passes its own.
    NotifierProvider(
        QString name, Lifetime lifetime,
        typename NotifierProvider::Builder create = [] { return std::make_unique<N>(); })
        : NotifierProvider::BuiltProvider(std::move(name), lifetime, std::move(create)) {}
};

// A provider of an AsyncNotifier<T>; its state is AsyncValue<T>.
template <typename N>
class AsyncNotifierProvider final : public provider_detail::BuiltProvider<std::function<std::unique_ptr<N>()>,
                                                                          provider_detail::AsyncNotifierElement<N>> {
public:
    using NotifierType = N;
    using Value = typename N::State;

    AsyncNotifierProvider(
        QString name, Lifetime lifetime,
        typename AsyncNotifierProvider::Builder create = [] { return std::make_unique<N>(); })
        : AsyncNotifierProvider::BuiltProvider(std::move(name), lifetime, std::move(create)) {}
};

} // namespace platform
