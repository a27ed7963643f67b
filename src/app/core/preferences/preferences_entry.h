#pragma once

#include "async/error.h"
#include "core/logger/logger.h"
#include "core/preferences/stored_form.h"
#include "state/debug_text.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// The conversions and checks of one preference; all optional.
template <typename T, typename P> struct PreferenceConverters {
    std::function<T(const P&)> mapFrom = {};
    std::function<P(const T&)> mapTo = {};
    // false marks a value invalid; true or none marks it valid.
    std::function<std::optional<bool>(const T&)> validator = {};
    // The type's name in log lines; the basic types name themselves.
    QString typeName = preferenceTypeName<T>();
};

// One key of the store with its default, its stored form and its validity. Reads never fail: anything missing,
// unreadable or invalid gives the default.
template <typename T, typename P = T> class PreferencesEntry {
public:
    PreferencesEntry(std::shared_ptr<KeyValueStore> store, QString key, T defaultValue,
                     PreferenceConverters<T, P> converters = {})
        : store_(std::move(store))
        , key_(std::move(key))
        , defaultValue_(std::move(defaultValue))
        , converters_(std::move(converters))
        , log_(infraLogger(QStringLiteral("PreferencesEntry"))) {}

    const QString& key() const { return key_; }
    const T& defaultValue() const { return defaultValue_; }

    T read() const {
        try {
            const auto value = readStored();
            if (!value || !isValid(*value))
                return defaultValue_;
            return *value;
        } catch (...) {
            const auto error = platform::Error::current();
            log_.warning(QStringLiteral("error getting preference[") + key_ + QStringLiteral("]: ") + error.message(),
                         error, error.stackTrace);
            return defaultValue_;
        }
    }

    // Answers true when the store kept the value.
    QCoro::Task<bool> write(T value) {
        std::optional<StoredValue> stored;
        try {
            stored = StoredForm<P>::toStored(toStoredType(value));
            log_.fine(QStringLiteral("updating preference [") + key_ + QStringLiteral("](") + converters_.typeName +
                      QLatin1Char(')'));
            if (!isValid(value)) {
                log_.warning(QStringLiteral("invalid value [") + platform::debugText(value) +
                             QStringLiteral("] for preference [") + key_ + QStringLiteral("](") + converters_.typeName +
                             QLatin1Char(')'));
                co_return false;
            }
        } catch (...) {
            co_return failedUpdate(platform::Error::current());
        }
        // Kept alive by the copy: the entry may go while the store answers.
        auto store = store_;
        auto log = log_;
        const auto key = key_;
        try {
            // Separate statements: g++ 12 evaluates both arms of a conditional holding co_await.
            if (stored)
                co_return co_await store->set(key, std::move(*stored));
            co_return co_await store->remove(key);
        } catch (...) {
            const auto error = platform::Error::current();
            log.warning(QStringLiteral("error updating preference[") + key + QStringLiteral("]: ") + error.message(),
                        error, error.stackTrace);
            co_return false;
        }
    }

    // Takes a value in its stored form; answers it as T when it was stored.
    QCoro::Task<std::optional<T>> writeRaw(P raw) {
        T value = fromStoredType(raw);
        if (!co_await write(value))
            co_return std::nullopt;
        co_return value;
    }

    QCoro::Task<void> remove() {
        auto store = store_;
        auto log = log_;
        const auto key = key_;
        try {
            co_await store->remove(key);
        } catch (...) {
            const auto error = platform::Error::current();
            log.warning(QStringLiteral("error removing preference[") + key + QStringLiteral("]: ") + error.message(),
                        error, error.stackTrace);
        }
    }

private:
    std::optional<T> readStored() const {
        const auto stored = StoredForm<P>::read(*store_, key_);
        if (!stored)
            return std::nullopt;
        return fromStoredType(*stored);
    }

    T fromStoredType(const P& stored) const {
        if (converters_.mapFrom)
            return converters_.mapFrom(stored);
        if constexpr (std::is_convertible_v<P, T>)
            return stored;
        else
            throw std::logic_error("a preference stored as another type needs mapFrom");
    }

    P toStoredType(const T& value) const {
        if (converters_.mapTo)
            return converters_.mapTo(value);
        if constexpr (std::is_convertible_v<T, P>)
            return value;
        else
            throw std::logic_error("a preference stored as another type needs mapTo");
    }

    bool isValid(const T& value) const { return !converters_.validator || converters_.validator(value).value_or(true); }

    bool failedUpdate(const platform::Error& error) const {
        log_.warning(QStringLiteral("error updating preference[") + key_ + QStringLiteral("]: ") + error.message(),
                     error, error.stackTrace);
        return false;
    }

    std::shared_ptr<KeyValueStore> store_;
    QString key_;
    T defaultValue_;
    PreferenceConverters<T, P> converters_;
    Logger log_;
};
