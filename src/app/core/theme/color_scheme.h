#pragma once

#include "core/theme/platform_brightness.h"

#include <QColor>

// The tonal colour roles the screens use, derived from one seed colour. Tones are CIE L* lightness; each palette
// keeps the seed's hue (the tertiary one turned by 60 degrees) at a fixed chroma, reduced where sRGB cannot show it.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;

    static ColorScheme fromSeed(QRgb seed, Brightness brightness);

    bool operator==(const ColorScheme&) const = default;
};

// The colour of a hue (degrees) and chroma at a tone (0 black .. 100 white), with the chroma lowered until the
// colour fits sRGB.
QColor toneColor(double hue, double chroma, double tone);

// CIE L*, the tone of a colour.
double toneOf(const QColor& color);
