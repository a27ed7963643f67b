#pragma once

#include <array>
#include <numbers>

// The connect button's painted geometry, as numbers.
namespace connect_button {

constexpr double squareSide(double diameter) {
    return 2.1 * diameter;
}
constexpr double raysInner(double diameter) {
    return diameter / 2 + 4;
}
constexpr double raysOuter(double diameter) {
    return 1.05 * diameter;
}

struct GradientStop {
    double position;
    double opacity;
};
// The rays' gold radial gradient: invisible inside the face, brightest just outside it, gone at the outer radius.
constexpr std::array<GradientStop, 4> rayStops(double inner, double outer) {
    return {GradientStop{inner / outer, 0}, GradientStop{(inner + 4) / outer, 0.38},
            GradientStop{(inner + 0.45 * (outer - inner)) / outer, 0.34}, GradientStop{1.0, 0}};
}

constexpr int rayCount = 32;
// Wedge i starts at i × 2π / 32 and sweeps 3 degrees (radians, counter-clockwise from the x axis).
constexpr double rayStart(int i) {
    return i * 2 * std::numbers::pi / rayCount;
}
constexpr double raySweep = std::numbers::pi / 60;

constexpr double easeInOutCubic(double t) {
    return t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) * (-2 * t + 2) / 2;
}
// The glow's strength for the pulse value v (0..1): 0.55 to 1.
constexpr double glowStrength(double v) {
    return 0.55 + 0.45 * easeInOutCubic(v);
}

// The pulse runs 0 → 1 → 0 over two periods: the value at a time within them (ms).
constexpr double pulseAt(double ms, double period = 2600) {
    const double x = ms / period;
    const double within = x - 2 * static_cast<long long>(x / 2);
    return within <= 1 ? within : 2 - within;
}

} // namespace connect_button
