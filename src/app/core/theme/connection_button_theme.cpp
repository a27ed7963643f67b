/*
 * Blends colours channel by channel, for the connect button's two colours and for whole palettes
 * in lerpPalette.
 */
#include "core/theme/connection_button_theme.h"

QColor lerpColor(const QColor& from, const QColor& to, double t) {
    // t is not clamped here. A channel going from 0.2 to 0.6 is 0.4 at t = 0.5, and a t beyond 0
    // to 1 would overshoot.
    const auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

ConnectionButtonTheme ConnectionButtonTheme::lerp(const std::optional<ConnectionButtonTheme>& other, double t) const {
    if (!other)
        return *this;
    return {lerpColor(idleColor, other->idleColor, t), lerpColor(connectedColor, other->connectedColor, t)};
}
