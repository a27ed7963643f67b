#pragma once

#include "core/theme/app_theme_mode.h"
#include "core/theme/color_scheme.h"
#include "core/theme/connection_button_theme.h"

#include <QPalette>
#include <QString>

#include <optional>

// One built theme: its colour roles, the widget palette made from them, the font family and the extension.
struct ThemeData {
    ColorScheme scheme;
    QColor scaffoldBackground;
    QPalette palette;
    QString fontFamily;
    ConnectionButtonTheme connectionButton;
    bool useMaterial3 = true;
};

// The two themes of a mode and font family.
struct AppTheme {
    static constexpr QRgb seedColor = 0xFF293CA0;

    AppThemeMode mode = AppThemeMode::system;
    QString fontFamily;

    // "Noto Sans Arabic" for Persian, "Noto Sans" for every other language: both from Debian's fonts-noto-core,
    // installed with the app's dependencies. Latin words inside Persian text fall back to Noto Sans.
    static QString fontFamilyFor(const QString& languageCode);

    // The given scheme (the desktop's own, when it offers one) or the seed's light scheme.
    ThemeData lightTheme(const std::optional<ColorScheme>& dynamicScheme = std::nullopt) const;
    // The given scheme or the seed's dark scheme; a pure black background in black mode.
    ThemeData darkTheme(const std::optional<ColorScheme>& dynamicScheme = std::nullopt) const;

    bool operator==(const AppTheme&) const = default;
};

// The widget palette of a scheme with the given window background.
QPalette paletteOf(const ColorScheme& scheme, const QColor& background);

// Every role of every group blended from one palette to the other at fraction t (theme changes animate).
QPalette lerpPalette(const QPalette& from, const QPalette& to, double t);
