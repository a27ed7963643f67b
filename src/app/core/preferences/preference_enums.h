#pragma once

#include "features/profile/model/profile_sort_enum.h"

#include <QString>
#include <array>
#include <optional>
#include <utility>

class Translations;

// The enums of the general preferences, stored by their value names. AppProxyMode and Region belong to other
// subsystems and live here until those arrive; ProfilesSort and SortMode are the profile model's.
enum class ActionsAtClosing { ask, hide, exit };
enum class AppProxyMode { include, exclude };
enum class Region { ir, cn, ru, af, id, tr, br, other };

// Value names, in declaration order.
template <typename E> struct EnumNames;

template <> struct EnumNames<ActionsAtClosing> { static constexpr std::array names{"ask", "hide", "exit"}; };
template <> struct EnumNames<AppProxyMode> { static constexpr std::array names{"include", "exclude"}; };
template <> struct EnumNames<Region> {
    static constexpr std::array names{"ir", "cn", "ru", "af", "id", "tr", "br", "other"};
};
template <> struct EnumNames<ProfilesSort> { static constexpr std::array names{"lastUpdate", "name"}; };
template <> struct EnumNames<SortMode> { static constexpr std::array names{"ascending", "descending"}; };

template <typename E> QString enumName(E value) {
    return QString::fromLatin1(EnumNames<E>::names[static_cast<std::size_t>(value)]);
}

// The value with exactly this name; none for any other text.
template <typename E> std::optional<E> enumByName(const QString& name) {
    for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
        if (name == QLatin1String(EnumNames<E>::names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// "ActionsAtClosing.<value>"
QString toString(ActionsAtClosing action);

// The label of the choice in the window-closing settings.
QString present(ActionsAtClosing action, const Translations& translations);
