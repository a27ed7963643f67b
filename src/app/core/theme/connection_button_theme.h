#pragma once

#include <QColor>

#include <optional>

// The two colours of the connect button, carried by both themes; the active proxy's delay indicator takes the
// second.
struct ConnectionButtonTheme {
    QColor idleColor = QColor::fromRgba(0xFF4A4D8B);
    QColor connectedColor = QColor::fromRgba(0xFF44A334);

    // Each colour blended linearly towards other's at fraction t; without another theme, this one unchanged.
    ConnectionButtonTheme lerp(const std::optional<ConnectionButtonTheme>& other, double t) const;

    bool operator==(const ConnectionButtonTheme&) const = default;
};

// Linear blend of every channel, alpha included.
QColor lerpColor(const QColor& from, const QColor& to, double t);
