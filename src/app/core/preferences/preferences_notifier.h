#pragma once

#include "core/preferences/preferences_entry.h"
#include "core/preferences/shared_preferences_provider.h"

#include <QList>
#include <QPointer>

template <typename T, typename P = T> struct PreferenceOptions {
    // Its answer, when it gives one, replaces the fixed default.
    std::function<std::optional<T>(platform::Ref&)> defaultValueFunction = {};
    PreferenceConverters<T, P> converters = {};
    // Choices that setting dialogs offer; not enforced.
    QList<T> possibleValues = {};
};

// The observable value of one preference; changes go through its entry and show only once stored.
template <typename T, typename P = T> class PreferencesNotifier : public platform::Notifier<T> {
public:
    using Provider = platform::NotifierProvider<PreferencesNotifier>;

    PreferencesNotifier(QString key, T defaultValue, PreferenceOptions<T, P> options)
        : key_(std::move(key))
        , defaultValue_(std::move(defaultValue))
        , options_(std::move(options)) {}

    // A kept-alive provider of the preference; the store must have loaded before its first read.
    static Provider create(const QString& key, T defaultValue, PreferenceOptions<T, P> options = {}) {
        return Provider(key, platform::Lifetime::keepAlive(),
                        factory(key, std::move(defaultValue), std::move(options)));
    }

    // The same, disposed when its last listener leaves.
    static Provider createAutoDispose(const QString& key, T defaultValue, PreferenceOptions<T, P> options = {}) {
        return Provider(key, platform::Lifetime::autoDispose(),
                        factory(key, std::move(defaultValue), std::move(options)));
    }

    T build(platform::Ref& ref) override {
        auto defaultValue = defaultValue_;
        if (options_.defaultValueFunction) {
            if (auto computed = options_.defaultValueFunction(ref))
                defaultValue = std::move(*computed);
        }
        entry_ = std::make_shared<PreferencesEntry<T, P>>(loadedPreferences(ref), key_, std::move(defaultValue),
                                                          options_.converters);
        return entry_->read();
    }

    const PreferencesEntry<T, P>& entry() const { return *builtEntry(); }
    const QList<T>& possibleValues() const { return options_.possibleValues; }

    QCoro::Task<void> update(T value) {
        QPointer<PreferencesNotifier> self(this);
        auto entry = builtEntry();
        const bool stored = co_await entry->write(value);
        if (self && stored)
            this->setState(std::move(value));
    }

    QCoro::Task<void> updateRaw(P raw) {
        QPointer<PreferencesNotifier> self(this);
        auto entry = builtEntry();
        auto value = co_await entry->writeRaw(std::move(raw));
        if (self && value)
            this->setState(std::move(*value));
    }

    // Removes the key; the rebuilt state is the default.
    QCoro::Task<void> reset() {
        QPointer<PreferencesNotifier> self(this);
        auto entry = builtEntry();
        co_await entry->remove();
        if (self)
            this->ref().invalidateSelf();
    }

private:
    // Missing only while the build failed (the store had not loaded).
    const std::shared_ptr<PreferencesEntry<T, P>>& builtEntry() const {
        if (!entry_)
            throw std::logic_error("preference [" + key_.toStdString() + "] has no store");
        return entry_;
    }

    static typename Provider::Builder factory(QString key, T defaultValue, PreferenceOptions<T, P> options) {
        return [key = std::move(key), defaultValue = std::move(defaultValue), options = std::move(options)] {
            return std::make_unique<PreferencesNotifier>(key, defaultValue, options);
        };
    }

    QString key_;
    T defaultValue_;
    PreferenceOptions<T, P> options_;
    std::shared_ptr<PreferencesEntry<T, P>> entry_;
};
