#pragma once

#include "async/error.h"
#include "state/debug_text.h"
#include "state/provider_errors.h"

#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// The state of an asynchronous provider: loading, data or error (with the stack trace where it was caught).
// A reload keeps the previous data visible: it is loading and still has a value.
template <typename T>
class AsyncValue {
public:
    using ValueType = T;

    static AsyncValue loading() { return AsyncValue(Kind::loading); }
    static AsyncValue data(T value) {
        AsyncValue result(Kind::data);
        result.value_.emplace(std::move(value));
        return result;
    }
    static AsyncValue error(Error error) {
        AsyncValue result(Kind::error);
        result.error_.emplace(std::move(error));
        return result;
    }
    // Loading that keeps the value `previous` had (its data, or the data it was itself still showing).
    static AsyncValue reloading(const AsyncValue& previous) {
        AsyncValue result(Kind::loading);
        result.value_ = previous.value_;
        return result;
    }

    bool isLoading() const { return kind_ == Kind::loading; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return kind_ == Kind::error; }

    // The data (or the previous data while reloading). Rethrows the error; throws AsyncValueLoadingError while
    // loading without data.
    const T& value() const {
        if (error_)
            error_->rethrow();
        if (!value_)
            throw AsyncValueLoadingError();
        return *value_;
    }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    const Error* errorOrNull() const { return error_ ? &*error_ : nullptr; }

    // Dispatches on the state: onData(const T&), onError(const Error&), onLoading(). A reload counts as loading.
    template <typename OnData, typename OnError, typename OnLoading>
    auto when(OnData&& onData, OnError&& onError, OnLoading&& onLoading) const {
        using Result = std::common_type_t<std::invoke_result_t<OnData, const T&>,
                                          std::invoke_result_t<OnError, const Error&>, std::invoke_result_t<OnLoading>>;
        switch (kind_) {
        case Kind::data:
            return static_cast<Result>(std::forward<OnData>(onData)(*value_));
        case Kind::error:
            return static_cast<Result>(std::forward<OnError>(onError)(*error_));
        case Kind::loading:
            break;
        }
        return static_cast<Result>(std::forward<OnLoading>(onLoading)());
    }

    // "AsyncValue.loading()", "AsyncValue.loading(previous: <value>)", "AsyncValue.data(<value>)" or
    // "AsyncValue.error(<message>)".
    QString toString() const {
        switch (kind_) {
        case Kind::data:
            return QStringLiteral("AsyncValue.data(") % debugText(*value_) % QLatin1Char(')');
        case Kind::error:
            return QStringLiteral("AsyncValue.error(") % error_->message() % QLatin1Char(')');
        case Kind::loading:
            break;
        }
        if (value_)
            return QStringLiteral("AsyncValue.loading(previous: ") % debugText(*value_) % QLatin1Char(')');
        return QStringLiteral("AsyncValue.loading()");
    }

    // Errors are equal only when they carry the same exception object.
    bool operator==(const AsyncValue& other) const
        requires std::equality_comparable<T>
    {
        if (kind_ != other.kind_ || value_ != other.value_)
            return false;
        return kind_ != Kind::error || error_->exception == other.error_->exception;
    }

private:
    enum class Kind : quint8 { loading, data, error };
    explicit AsyncValue(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::optional<T> value_;
    std::optional<Error> error_;
};

template <typename T>
inline constexpr bool isAsyncValue = false;
template <typename T>
inline constexpr bool isAsyncValue<AsyncValue<T>> = true;

// Asynchronous builds that yield nothing hold AsyncValue<std::monostate>.
template <typename T>
using AsyncValueOf = AsyncValue<std::conditional_t<std::is_void_v<T>, std::monostate, T>>;

} // namespace platform
