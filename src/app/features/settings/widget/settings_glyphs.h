#pragma once

#include "core/theme/app_icons.h"

// Icons of the option pages that the shared set does not name (code points of the icon font).
namespace settings_glyphs {

inline constexpr Glyph layers = static_cast<Glyph>(0xe53b);
inline constexpr Glyph autorenew = static_cast<Glyph>(0xe863);
inline constexpr Glyph sync = static_cast<Glyph>(0xe627);
inline constexpr Glyph scissors = static_cast<Glyph>(0xe14e);
inline constexpr Glyph ruler = static_cast<Glyph>(0xe41c);
inline constexpr Glyph snooze = static_cast<Glyph>(0xe046);
inline constexpr Glyph textFields = static_cast<Glyph>(0xe262);
inline constexpr Glyph expand = static_cast<Glyph>(0xe94f);
inline constexpr Glyph swapHoriz = static_cast<Glyph>(0xe8d4);
inline constexpr Glyph autoMode = static_cast<Glyph>(0xec20);
inline constexpr Glyph networkCheck = static_cast<Glyph>(0xe640);
inline constexpr Glyph merge = static_cast<Glyph>(0xeb98);
inline constexpr Glyph ring = static_cast<Glyph>(0xe837);
inline constexpr Glyph password = static_cast<Glyph>(0xf042);
inline constexpr Glyph lockOpen = static_cast<Glyph>(0xe898);

} // namespace settings_glyphs
