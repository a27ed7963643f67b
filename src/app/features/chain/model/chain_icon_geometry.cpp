/*
 * Stateless formulas for two animated icons, so a frame can be computed from its phase or time
 * alone. The comet functions share one angle convention: a positive sine is the lower, near half
 * of the orbit, where things get larger and more opaque. The door and the travellers share one
 * clock in seconds, so their breakpoints have to be changed together.
 */
#include "features/chain/model/chain_icon_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chain_icons {
namespace {

constexpr double tilt = -0.22;
constexpr double pi = std::numbers::pi;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
double easeIn(double t) {
    return t * t * t;
}
double easeOut(double t) {
    const double r = 1 - t;
    return 1 - r * r * r;
}
double easeOutQuad(double t) {
    return 1 - (1 - t) * (1 - t);
}
double easeInOut(double t) {
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

} // namespace

QPointF orbitPoint(double a) {
    // With y pointing down, the negative tilt lifts the right end: angle 0 gives about (9.76,
    // −2.18).
    return QPointF(10 * std::cos(a) * std::cos(tilt) - 3.5 * std::sin(a) * std::sin(tilt),
                   10 * std::cos(a) * std::sin(tilt) + 3.5 * std::sin(a) * std::cos(tilt));
}

double orbitSegmentOpacity(double s) {
    // Runs from 0.099 at the far side (s = −1) to 0.22 at the near side (s = 1).
    return ((s + 1) / 2 * 0.55 + 0.45) * 0.22;
}

std::array<CometDot, 19> cometDots(double phase) {
    std::array<CometDot, 19> dots{};
    for (int n = 18, i = 0; n >= 0; --n, ++i) {
        // The tail trails the head by 0.6 rad. Its last dot, n = 18, gets opacity 0, while a head
        // at sine 1 has radius 1.6 and opacity 0.8.
        const double angle = phase * 2 * pi - (n / 18.0) * 0.6;
        const double d = (std::sin(angle) + 1) / 2;
        const double depth = 0.78 + 0.22 * d;
        const double radius = n == 0 ? 1.6 * depth : (1 - 0.7 * n / 18.0) * 1.3 * depth;
        dots[static_cast<size_t>(i)] = {angle, radius, (1 - n / 18.0) * (0.3 + 0.5 * d), std::sin(angle) > 0};
    }
    return dots;
}

double doorOpening(double t) {
    if (t < 0.8)
        return 0;
    // The first traveller's knock at 0.8 s: a damped swing that also dips below 0.
    if (t < 2.5)
        return 0.1 * std::exp(-5 * (t - 0.8)) * std::sin(2 * pi * (t - 0.8) / 0.4);
    // Opens from 2.5 to 3.1 s, stays at 1, then closes from 5.55 to 6.15 s.
    if (t < 5.55)
        return easeInOut(clamp01((t - 2.5) / 0.6));
    return 1 - easeInOut(clamp01((t - 5.55) / 0.6));
}

QPointF Traveller::centre() const {
    // Keeps the right edge at x + 2.4 whatever the squash, so the oval flattens against the door.
    return QPointF(x + 1.2 * (2 - squash), 12);
}
double Traveller::width() const {
    return 2.4 * squash;
}
double Traveller::height() const {
    return 2.4 / std::sqrt(squash);
}

std::array<Traveller, 3> travellersAt(double t) {
    std::array<Traveller, 3> result{};
    for (int i = 0; i < 3; ++i) {
        const double base = travellerBases[static_cast<size_t>(i)];
        double p = 0;
        double k = 1;
        if (i == 0) {
            if (t < 0.8) {
                // It arrives from x = −2 and hits the closed door at 9.9.
                p = 11.9 * easeIn(t / 0.8) - 2;
            } else {
                const double u = t - 0.8;
                // Starts at 9.9, where the approach ended, so there is no jump; squash is 0.65 at
                // that moment.
                p = 9.9 - (9.9 - base) * easeOut(clamp01(u / 0.5)) - 0.9 * std::exp(-6 * u) * std::abs(std::sin(pi * u / 0.22));
                k = 1 - 0.35 * std::exp(-25 * u);
            }
        } else {
            const double c = 0.55 * i;
            if (t < c + 0.9) {
                p = (base + 2) * easeOutQuad(clamp01((t - c) / 0.9)) - 2;
            } else {
                const double u = t - c - 0.9;
                p = base + 0.3 * std::exp(-8 * u) * std::sin(2 * pi * u / 0.35);
            }
        }
        // Through the open door to x = 25, one after the other.
        const double v = clamp01((t - 2.9 - 0.3 * i) / 1.1);
        // The last traveller arrives at 4.6 s, before the door starts closing at 5.55 s.
        p += (25 - base) * v * v;
        const double opacity = (1 - clamp01((p - 20) / 4)) * clamp01((p + 2) / 2);
        result[static_cast<size_t>(i)] = {p, k, opacity};
    }
    return result;
}

} // namespace chain_icons
