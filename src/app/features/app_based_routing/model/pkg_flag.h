#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The flag bits of a per-app routing row: what the user chose, what the user removed from the automatic selection,
// and what the automatic selection chose.
enum class PkgFlag : std::int64_t { userSelection = 1, forceDeselection = 2, autoSelection = 4 };

// Package name to flags, for the installed applications that have a row.
using AppPkgFlags = QMap<QString, std::int64_t>;

namespace pkg_flag {

constexpr std::int64_t bit(PkgFlag flag) {
    return static_cast<std::int64_t>(flag);
}
constexpr bool has(std::int64_t flags, PkgFlag flag) {
    return (flags & bit(flag)) != 0;
}
// userSelection and forceDeselection exclude each other: adding one clears the other.
constexpr std::int64_t add(std::int64_t flags, PkgFlag flag) {
    switch (flag) {
    case PkgFlag::userSelection:
        return (flags & ~bit(PkgFlag::forceDeselection)) | bit(PkgFlag::userSelection);
    case PkgFlag::forceDeselection:
        return (flags & ~bit(PkgFlag::userSelection)) | bit(PkgFlag::forceDeselection);
    case PkgFlag::autoSelection:
        return flags | bit(PkgFlag::autoSelection);
    }
    return flags;
}
constexpr std::int64_t remove(std::int64_t flags, PkgFlag flag) {
    return flags & ~bit(flag);
}

// The three-state mark of a row: false when the user removed it, true when the user chose it, none (undecided) for
// a purely automatic choice.
constexpr std::optional<bool> checkboxValue(std::int64_t flags) {
    if (has(flags, PkgFlag::forceDeselection))
        return false;
    if (has(flags, PkgFlag::userSelection))
        return true;
    return std::nullopt;
}

// What one toggle makes of a row: none deletes it. An added app cycles between absent and 1; an automatic one
// 4 → 6 → 5 → 4.
std::optional<std::int64_t> toggled(std::optional<std::int64_t> flags);

// Automatic choices the user removed (bits 4 and 2), in the map's order.
QStringList removedPackages(const AppPkgFlags& flags);
// Apps the user added that the automatic selection did not choose (bit 1 without bit 4), in the map's order.
QStringList addedPackages(const AppPkgFlags& flags);

} // namespace pkg_flag
