#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/widget/material_style.h"

#include <QApplication>
#include <QPalette>

// The colour roles the application draws with now: the control style's scheme, or the seed's scheme in the
// palette's brightness where the style is not installed (views built alone in tests).
inline ColorScheme currentScheme(const QPalette& palette) {
    if (const auto* style = qobject_cast<const MaterialStyle*>(QApplication::style()))
        return style->scheme();
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return ColorScheme::fromSeed(AppTheme::seedColor, dark ? Brightness::dark : Brightness::light);
}
