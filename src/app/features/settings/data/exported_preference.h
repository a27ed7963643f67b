/*
 * Puts a typed preference behind the untyped ExportedOption interface, so that options of
 * different types can be read and written as JSON in the same way. On import the JSON becomes the
 * stored type P, which goes to the notifier's updateRaw. On export the current T is read through
 * the Ref, turned into P by toStored or an implicit conversion, and then into JSON.
 */
#pragma once

#include "features/settings/data/config_options.h"

// One option of the export map: its holder, and how its value travels as JSON in its stored form.
template <typename T, typename P> class ExportedPreference : public ExportedOption {
public:
    using Provider = typename PreferencesNotifier<T, P>::Provider;

    explicit ExportedPreference(const Provider& provider, std::function<P(const T&)> toStored = {})
        : provider_(provider)
        , toStored_(std::move(toStored)) {}

    const platform::ProviderBase& provider() const override { return provider_; }

    QCoro::Task<void> updateRaw(const platform::Ref& ref, const OrderedJson& raw) const override {
        // Parsing comes first, so if it throws, nothing has been written; raw is also no longer
        // needed once the coroutine suspends.
        P stored = storedFromJson(raw);
        co_await ref.notifier(provider_).updateRaw(std::move(stored));
    }

    QCoro::Task<void> reset(const platform::Ref& ref) const override { co_await ref.notifier(provider_).reset(); }

    OrderedJson rawValue(const platform::Ref& ref) const override {
        const T value = ref.read(provider_);
        if (toStored_)
            return storedToJson(toStored_(value));
        // The branch is chosen at compile time, but a missing conversion shows only when this line
        // is reached.
        if constexpr (std::is_convertible_v<T, P>)
            return storedToJson(P(value));
        else
            throw std::logic_error("an option stored as another type needs its conversion");
    }

private:
    static P storedFromJson(const OrderedJson& raw) {
        // The optionjson readers look up a member by name, so the bare value is wrapped: 1420
        // becomes {"value":1420} and requireInt reads it back.
        const OrderedJson object{{"value", raw}};
        if constexpr (std::is_same_v<P, QString>)
            return optionjson::requireText(object, "value");
        else if constexpr (std::is_same_v<P, bool>)
            return optionjson::requireBool(object, "value");
        else if constexpr (std::is_same_v<P, qint64>)
            return optionjson::requireInt(object, "value");
        else
            return optionjson::nullableText(object, "value");
    }

    static OrderedJson storedToJson(const P& stored) {
        if constexpr (std::is_same_v<P, QString>)
            return optionjson::text(stored);
        else if constexpr (std::is_same_v<P, std::optional<QString>>)
            return optionjson::textOrNull(stored);
        else
            return OrderedJson(stored);
    }

    const Provider& provider_;
    std::function<P(const T&)> toStored_;
};
