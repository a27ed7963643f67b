/*
 * Computes sizes, corner shapes, thumb positions and state colours from the arguments alone, with
 * no shared state, so calls may come in any order. The opacity from stateLayerOpacity is of the
 * kind blend takes to tint a container.
 */
#include "core/theme/material_metrics.h"

#include <algorithm>

namespace material {

QSize buttonSize(QSize content, Kind kind, bool hasIcon) {
    int leading = 24;
    int trailing = 24;
    int height = buttonHeight;
    switch (kind) {
    case Kind::text:
        leading = trailing = 12;
        break;
    case Kind::chip:
        leading = trailing = 16;
        height = chipHeight;
        break;
    case Kind::segmentOnly:
    case Kind::segmentFirst:
    case Kind::segmentMiddle:
    case Kind::segmentLast:
        leading = trailing = 12;
        break;
    default:
        break;
    }
    // The minimum lets an icon narrow the leading side but never widen it: a filled button goes
    // from 24 to 16, while a text button stays at 12. A filled button with an icon around 60 by 20
    // content is 60 + 16 + 24 = 100 wide and 40 high.
    if (hasIcon)
        leading = kind == Kind::chip ? 8 : std::min(leading, 16);
    return {std::max(48, content.width() + leading + trailing), std::max(height, content.height())};
}

double cornerRadius(Kind kind, double height) {
    switch (kind) {
    case Kind::chip:
        return chipRadius;
    case Kind::card:
    case Kind::outlinedCard:
        return cardRadius;
    default:
        // Half the height makes a full pill, 20 for a button 40 high. Segments get this radius
        // too, and segmentCorners says where it applies.
        return height / 2;
    }
}

Corners segmentCorners(Kind kind) {
    switch (kind) {
    case Kind::segmentFirst:
        return {true, false};
    case Kind::segmentMiddle:
        return {false, false};
    case Kind::segmentLast:
        return {false, true};
    default:
        return {true, true};
    }
}

QRectF switchThumb(const QRectF& track, bool on, bool pressed, bool rightToLeft) {
    const double diameter = pressed ? 28 : on ? 24 : 16;
    const double inset = track.height() / 2;
    // Right-to-left layouts swap the ends, so the thumb is at the right when exactly one of the
    // two flags is set. On a 52 by 32 track at the origin, switched on and left-to-right, the
    // centre is x = 52 - 16 = 36.
    const bool atRight = on != rightToLeft;
    const double centreX = atRight ? track.right() - inset : track.left() + inset;
    const QPointF centre(centreX, track.center().y());
    return {centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter};
}

double stateLayerOpacity(bool hovered, bool focused, bool pressed) {
    if (pressed || focused)
        return 0.10;
    return hovered ? 0.08 : 0.0;
}

QColor blend(const QColor& base, const QColor& overlay, double opacity) {
    // The overlay's own alpha counts too: an overlay at half alpha with opacity 0.10 tints by
    // 0.05. The result keeps the base's alpha.
    const double a = std::clamp(opacity * overlay.alphaF(), 0.0, 1.0);
    const auto mix = [a](double from, double to) { return from + (to - from) * a; };
    QColor result = QColor::fromRgbF(float(mix(base.redF(), overlay.redF())), float(mix(base.greenF(), overlay.greenF())),
                                     float(mix(base.blueF(), overlay.blueF())), base.alphaF());
    // Over a transparent container the layer itself shows.
    if (base.alpha() == 0) {
        // The mix above would keep alpha 0 here and hide the tint, so the overlay's colour is
        // returned with the effective opacity as its alpha.
        result = overlay;
        result.setAlphaF(float(a));
    }
    return result;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

} // namespace material
