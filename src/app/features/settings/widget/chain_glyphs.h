/*
 * Names code points of the icon font as inline constants of type Glyph, so that code taking a
 * Glyph accepts them just like the enumerators of the shared set, and the header can be included
 * in several source files without clashing definitions.
 */
#pragma once

#include "core/theme/app_icons.h"

// Icons of the chain and WARP rows that the shared set does not name (code points of the icon font).
namespace chain_glyphs {

// The cast takes the number as it stands: the compiler does not check it against the enumerators
// or the font, so a mistyped code point still builds and shows up only on screen.
inline constexpr Glyph restart = static_cast<Glyph>(0xf053);
inline constexpr Glyph radar = static_cast<Glyph>(0xf049);
inline constexpr Glyph equalizer = static_cast<Glyph>(0xe01d);
inline constexpr Glyph numberedList = static_cast<Glyph>(0xe242);
inline constexpr Glyph split = static_cast<Glyph>(0xe0b6);
inline constexpr Glyph http = static_cast<Glyph>(0xe902);
inline constexpr Glyph badge = static_cast<Glyph>(0xea67);
inline constexpr Glyph sixDigit = static_cast<Glyph>(0xe3fd);
inline constexpr Glyph ruler = static_cast<Glyph>(0xe41c);
inline constexpr Glyph replay = static_cast<Glyph>(0xe042);
inline constexpr Glyph lockOpen = static_cast<Glyph>(0xe898);
inline constexpr Glyph receipt = static_cast<Glyph>(0xe8b0);
inline constexpr Glyph lockPlus = static_cast<Glyph>(0xe63f);
inline constexpr Glyph blur = static_cast<Glyph>(0xe3a5);
inline constexpr Glyph tag = static_cast<Glyph>(0xe9ef);
inline constexpr Glyph key = static_cast<Glyph>(0xe73c);
inline constexpr Glyph server = static_cast<Glyph>(0xe875);
inline constexpr Glyph arrowUpward = static_cast<Glyph>(0xe5d8);
inline constexpr Glyph undo = static_cast<Glyph>(0xe166);
inline constexpr Glyph android = static_cast<Glyph>(0xe859);

} // namespace chain_glyphs
