#pragma once

#include "state/async_element.h"
#include "state/async_value.h"
#include "state/element.h"
#include "state/provider_errors.h"
#include "state/ref.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <type_traits>
#include <variant>

namespace platform {

namespace provider_detail {
template <typename N>
class NotifierElement;
template <typename N>
class AsyncNotifierElement;
} // namespace provider_detail

// The QObject base of notifiers. A notifier is created by its provider on first use, lives until the provider is
// disposed (rebuilds call build() again on the same object, so its own fields survive them) and is deleted then.
// Its asynchronous methods re-check that it is alive after every co_await (QPointer).
class NotifierBase : public QObject {
    Q_OBJECT

public:
    ~NotifierBase() override;

    // The handle of the current build, for the notifier's methods.
    const Ref& ref() const { return ref_; }

protected:
    NotifierBase() = default;

private:
    template <typename N>
    friend class provider_detail::NotifierElement;
    template <typename N>
    friend class provider_detail::AsyncNotifierElement;

    Ref ref_;
};

// A notifier holding an immutable state S (a value type, ideally with operator==).
template <typename S>
class Notifier : public NotifierBase {
public:
    using State = S;

    // The first state, and the state after every rebuild (a watched provider changed, or an invalidate).
    virtual S build(Ref& ref) = 0;

    // Rethrows the build's error while the provider is in error.
    S state() const { return attached().value(); }

    // Listeners and dependents hear of the new state only when it differs from the current one.
    void setState(S next) { attached().setState(std::move(next), provider_detail::Change::set); }

private:
    template <typename N>
    friend class provider_detail::NotifierElement;

    provider_detail::StateElement<S>& attached() const {
        if (!element_)
            throw ProviderDisposedError(QString::fromLatin1(metaObject()->className()));
        return *element_;
    }

    provider_detail::StateElement<S>* element_ = nullptr;
};

// A notifier whose state is an AsyncValue<T>: loading until build() finishes, then its data or its error.
// T = void gives AsyncValue<std::monostate>.
template <typename T>
class AsyncNotifier : public NotifierBase {
public:
    using BuildResult = T;
    using ValueType = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using State = AsyncValue<ValueType>;

    // Takes the ref by value: it must outlive the build's awaits.
    virtual QCoro::Task<T> build(Ref ref) = 0;

    // Loading until the first build ends.
    State state() const {
        const auto* value = std::get_if<State>(&attached().state());
        return value ? *value : State::loading();
    }

    void setState(State next) { attached().setAsync(std::move(next)); }

private:
    template <typename N>
    friend class provider_detail::AsyncNotifierElement;

    provider_detail::AsyncElement<ValueType>& attached() const {
        if (!element_)
            throw ProviderDisposedError(QString::fromLatin1(metaObject()->className()));
        return *element_;
    }

    provider_detail::AsyncElement<ValueType>* element_ = nullptr;
};

} // namespace platform
