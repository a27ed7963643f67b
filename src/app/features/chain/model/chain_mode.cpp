/*
 * Converts hop modes from option keys and stored names, and to display text.
 */
#include "features/chain/model/chain_mode.h"

#include "gen/translations.h"

std::optional<ChainMode> chainModeFromKey(const QString& key) {
    // Tunnel keys need their own test, because ChainMode's key table holds a single word for warp,
    // "warp_auto".
    if (enumByKey<WarpTunnel>(key))
        return ChainMode::warp;
    return enumByKey<ChainMode>(key);
}

ChainMode chainModeFromStored(const QString& name, ChainMode fallback) {
    const auto mode = enumByName<ChainMode>(name);
    if (mode == ChainMode::psiphon || mode == ChainMode::warp)
        return *mode;
    return fallback;
}

QString present(ChainMode mode, const Translations& t) {
    switch (mode) {
    case ChainMode::psiphon:
        return t.common().psiphon();
    case ChainMode::warp:
        return t.common().warp();
    case ChainMode::profile:
        return t.common().profile();
    }
    // Reached only by a value outside the enum.
    return {};
}
