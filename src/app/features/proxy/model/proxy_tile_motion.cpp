/*
 * Computes the animation frames of a proxy row from time alone. Looping effects turn the clock's
 * seconds into a phase with phaseAt, while one-shot effects take the milliseconds since their
 * start. loopsOf tells which parts of a row need the clock, and changeOf compares two snapshots of
 * an outbound to tell which one-shot effects begin.
 */
#include "features/proxy/model/proxy_tile_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tile_motion {

namespace {

double unit(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// A cubic Bézier timing curve from (0, 0) to (1, 1): y at x, found by bisection on x (monotonic for these curves).
double cubic(double x1, double y1, double x2, double y2, double t) {
    // The end points are returned exactly; the bisection below would only come close to them.
    if (t <= 0 || t >= 1)
        return unit(t);
    const auto at = [](double a, double b, double s) {
        const double r = 1 - s;
        // The start point 0 drops out of the Bézier sum and the end point 1 leaves the plain s
        // cubed.
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    double low = 0;
    double high = 1;
    double s = t;
    // Forty halvings narrow s to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (at(x1, x2, s) < t)
            low = s;
        else
            high = s;
    }
    return at(y1, y2, s);
}

} // namespace

double phaseAt(double seconds, double period) {
    const double phase = std::fmod(seconds, period) / period;
    // std::fmod keeps the sign of its first argument: -0.7 s in a 2.8 s period gives -0.25, which
    // becomes 0.75.
    return phase < 0 ? phase + 1 : phase;
}

double easeOut(double t) {
    return cubic(0.25, 0.1, 0.25, 1.0, t);
}

double easeInOut(double t) {
    return cubic(0.42, 0.0, 0.58, 1.0, t);
}

double easeOutBack(double t) {
    if (t <= 0 || t >= 1)
        return unit(t);
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    const double u = t - 1;
    // At t = 0 the terms cancel to 0. The curve peaks near 1.1 at about t = 0.58, so popAt briefly
    // scales to about 1.05.
    return 1 + c3 * u * u * u + c1 * u * u;
}

double logoEase(double x) {
    return (1 - std::cos(std::numbers::pi * unit(x))) / 2;
}

double loadingStripAlpha(double phase, int strip) {
    const double rise = logoEase((phase - 0.16 * strip) / 0.22);
    // Strip 2 rises from phase 0.32 to 0.54 and falls from 0.82 to 0.96, so the strips are all
    // back at 0.25 before the loop wraps, without a jump.
    const double fall = logoEase((phase - 0.62 - 0.10 * strip) / 0.14);
    return 0.25 + 0.65 * rise * (1 - fall);
}

std::optional<int> popDurationMs(ProxyRowState state) {
    switch (state) {
    case ProxyRowState::ready:
        return 450;
    case ProxyRowState::pingFailed:
        return 350;
    case ProxyRowState::failed:
        return 400;
    default:
        return std::nullopt;
    }
}

Pop popAt(double elapsedMs, int durationMs) {
    return Pop{0.5 + 0.5 * easeOutBack(elapsedMs / durationMs), fadeIn(elapsedMs, popFadeMs)};
}

double fadeIn(double elapsedMs, int durationMs) {
    return unit(elapsedMs / durationMs);
}

Arrival arrivalAt(double elapsedMs) {
    Arrival frame;
    frame.ringScale = 1 + 0.7 * easeOut(elapsedMs / ringMs);
    frame.ringOpacity = 1 - fadeIn(elapsedMs, ringMs);
    frame.flagScale = 0.4 + 0.6 * easeOutBack(elapsedMs / flagGrowMs);
    frame.flagOpacity = fadeIn(elapsedMs, flagFadeMs);
    // The ring runs longest (700 ms against 500 and 200), so its end is the end of the whole
    // effect.
    frame.done = elapsedMs >= ringMs;
    return frame;
}

double badgeAngle(double seconds) {
    return -360.0 * phaseAt(seconds, spinPeriod);
}

QPointF searchingOffset(double seconds) {
    const double angle = 2 * std::numbers::pi * phaseAt(seconds, searchPeriod);
    return QPointF(searchRadius * std::cos(angle), searchRadius * std::sin(angle));
}

double shimmerCentre(double seconds) {
    const double half = shimmerBand / 2;
    // The centre runs from -0.3 to 1.3, where the 0.6 wide band lies just outside the box, so the
    // restart is not seen.
    return -half + (1 + shimmerBand) * phaseAt(seconds, shimmerPeriod);
}

double breathingOpacity(double seconds) {
    const double f = phaseAt(seconds, breathingCycle);
    // The inner term is a triangle wave, 0 to 1 and back, so the opacity goes from 0.55 to 1 at
    // half the cycle and returns.
    return 0.55 + 0.45 * easeInOut(1 - std::abs(2 * f - 1));
}

bool rowWaits(ProxyRowState state) {
    switch (state) {
    case ProxyRowState::untested:
    case ProxyRowState::connecting:
    case ProxyRowState::registering:
    case ProxyRowState::searching:
    case ProxyRowState::reconnecting:
        return true;
    default:
        return false;
    }
}

Loops loopsOf(const PingLook& ping, FlagLook flag, ProxyRowState state) {
    Loops loops;
    loops.delay = ping.kind == PingLook::Kind::loading || ping.kind == PingLook::Kind::searching || ping.syncBadge;
    loops.flag = flag == FlagLook::reconnecting ||
                 ((flag == FlagLook::cached || flag == FlagLook::bone) && rowWaits(state));
    return loops;
}

Change changeOf(const kcore::OutboundInfo& before, const kcore::OutboundInfo& after, ProxyPingStyle style) {
    Change change;
    const auto was = OutboundInfoCard::rowState(before);
    const auto now = OutboundInfoCard::rowState(after);
    // A new delay within the same state starts nothing here. A state without a pop leaves popMs
    // empty and only cross-fades.
    if (was != now) {
        change.switchDelay = true;
        change.popMs = popDurationMs(now);
    }
    const FlagLook flag = flagLookOf(after, style);
    change.switchFlag = flagLookOf(before, style) != flag;
    // Compares addresses, not looks: a row returning from reconnecting to a flag it already had an
    // address for cross-fades without the arrival effect.
    change.arrive = flag == FlagLook::flag && !OutboundInfoCard::hasIp(before);
    return change;
}

} // namespace tile_motion
