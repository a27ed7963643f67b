#pragma once

#include "singbox/model/enum_faces.h"

#include <QString>

class Translations;

// The levels of the chain, in the order the chain options page shows them.
enum class ChainTimelineLevel { app, extraSecurity, mainProfile, unblocker, filtering };

// clang-format off
template <> struct EnumNames<ChainTimelineLevel> { static constexpr std::array names{"app", "extraSecurity", "mainProfile", "unblocker", "filtering"}; };
template <> struct EnumTypeName<ChainTimelineLevel> { static constexpr const char* name = "ChainTimelineLevel"; };
// clang-format on

// A level's title and the message that explains it (empty for the main profile).
struct ChainTimelineText {
    QString title;
    QString message;

    bool operator==(const ChainTimelineText&) const = default;
};

ChainTimelineText present(ChainTimelineLevel level, const Translations& t);
// The level's icon, by its name in the desktop's icon theme.
QString icon(ChainTimelineLevel level);

// "ChainTimelineLevel.app", ...
inline QString toString(ChainTimelineLevel level) {
    return enumText(level);
}
