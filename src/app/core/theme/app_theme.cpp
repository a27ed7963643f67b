/*
 * Builds the light and dark themes: a colour scheme is chosen, the window background is settled,
 * and paletteOf turns both into the widget palette. A scheme passed in replaces the seed's scheme
 * as a whole; nothing is mixed. lerpPalette then blends two such palettes through lerpColor. The
 * icon roles are named after palette roles, so changing the mapping in paletteOf also recolours
 * icons.
 */
#include "core/theme/app_theme.h"

QString AppTheme::fontFamilyFor(const QString& languageCode) {
    return languageCode == u"fa" ? QStringLiteral("Noto Sans Arabic") : QStringLiteral("Noto Sans");
}

ThemeData AppTheme::lightTheme(const std::optional<ColorScheme>& dynamicScheme) const {
    ThemeData theme;
    theme.scheme = dynamicScheme.value_or(ColorScheme::fromSeed(seedColor, Brightness::light));
    // The background has to be set before the palette is made, since paletteOf takes it as the
    // Window colour.
    theme.scaffoldBackground = theme.scheme.surface;
    theme.palette = paletteOf(theme.scheme, theme.scaffoldBackground);
    theme.fontFamily = fontFamily;
    return theme;
}

ThemeData AppTheme::darkTheme(const std::optional<ColorScheme>& dynamicScheme) const {
    ThemeData theme;
    theme.scheme = dynamicScheme.value_or(ColorScheme::fromSeed(seedColor, Brightness::dark));
    // Black mode changes the background alone. Cards, fields and other container colours stay
    // those of the dark scheme, because paletteOf reads them from the scheme and not from this
    // background.
    theme.scaffoldBackground = mode == AppThemeMode::black ? QColor::fromRgba(0xFF000000) : theme.scheme.surface;
    theme.palette = paletteOf(theme.scheme, theme.scaffoldBackground);
    theme.fontFamily = fontFamily;
    return theme;
}

QPalette paletteOf(const ColorScheme& scheme, const QColor& background) {
    QPalette palette;
    // Writes the colour to the active, inactive and disabled groups alike, so the disabled colours
    // further down must be set after these calls or they would be overwritten.
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, background);
    set(QPalette::WindowText, scheme.onSurface);
    set(QPalette::Base, scheme.surfaceContainerLowest);
    set(QPalette::AlternateBase, scheme.surfaceContainer);
    set(QPalette::Text, scheme.onSurface);
    set(QPalette::Button, scheme.surfaceContainerLow);
    set(QPalette::ButtonText, scheme.primary);
    set(QPalette::BrightText, scheme.error);
    set(QPalette::Highlight, scheme.primary);
    set(QPalette::HighlightedText, scheme.onPrimary);
    set(QPalette::Link, scheme.primary);
    set(QPalette::LinkVisited, scheme.tertiary);
    set(QPalette::ToolTipBase, scheme.inverseSurface);
    set(QPalette::ToolTipText, scheme.onInverseSurface);
    set(QPalette::PlaceholderText, scheme.onSurfaceVariant);
    set(QPalette::Light, scheme.surfaceContainerHighest);
    set(QPalette::Midlight, scheme.surfaceContainerHigh);
    set(QPalette::Mid, scheme.outlineVariant);
    set(QPalette::Dark, scheme.outline);
    set(QPalette::Shadow, scheme.shadow);

    // Disabled content: the surface's text colour at 38 %, containers at 12 %.
    QColor disabledContent = scheme.onSurface;
    // The colour stays translucent and is not mixed with a background here, so the final shade
    // depends on what it is painted over.
    disabledContent.setAlphaF(0.38f);
    QColor disabledContainer = scheme.onSurface;
    disabledContainer.setAlphaF(0.12f);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText,
                            QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, disabledContent);
    for (const auto role : {QPalette::Button, QPalette::Highlight})
        palette.setColor(QPalette::Disabled, role, disabledContainer);
    return palette;
}

QPalette lerpPalette(const QPalette& from, const QPalette& to, double t) {
    QPalette palette = to;
    // NoRole has a number inside the range the inner loop counts through but stands for no colour,
    // so it is skipped. At t = 0 the roles equal from, at 1 they equal to.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = static_cast<QPalette::ColorRole>(role);
            if (colorRole == QPalette::NoRole)
                continue;
            palette.setColor(group, colorRole,
                             lerpColor(from.color(group, colorRole), to.color(group, colorRole), t));
        }
    }
    return palette;
}
