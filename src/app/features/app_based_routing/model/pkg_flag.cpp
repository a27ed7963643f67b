/*
 * Computes a row's next flags after a toggle and picks packages out of a map by their bits,
 * without storing anything itself.
 */
#include "features/app_based_routing/model/pkg_flag.h"

namespace pkg_flag {

std::optional<std::int64_t> toggled(std::optional<std::int64_t> flags) {
    if (!flags)
        return bit(PkgFlag::userSelection);
    const std::int64_t f = *flags;
    const bool automatic = has(f, PkgFlag::autoSelection);
    // Flags 1, a pick of the user alone, end here: nothing is left to remember, so the row goes.
    if (!automatic && has(f, PkgFlag::userSelection))
        return std::nullopt;
    // 6 becomes 5: add sets bit 1 and clears bit 2, while bit 4 stays.
    if (!automatic || has(f, PkgFlag::forceDeselection))
        return add(f, PkgFlag::userSelection);
    // 5 becomes 4, and a bare 4 falls through to become 6.
    if (has(f, PkgFlag::userSelection))
        return remove(f, PkgFlag::userSelection);
    return add(f, PkgFlag::forceDeselection);
}

QStringList removedPackages(const AppPkgFlags& flags) {
    QStringList out;
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        if (has(it.value(), PkgFlag::autoSelection) && has(it.value(), PkgFlag::forceDeselection))
            out << it.key();
    }
    return out;
}

QStringList addedPackages(const AppPkgFlags& flags) {
    QStringList out;
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        if (has(it.value(), PkgFlag::userSelection) && !has(it.value(), PkgFlag::autoSelection))
            out << it.key();
    }
    return out;
}

} // namespace pkg_flag
