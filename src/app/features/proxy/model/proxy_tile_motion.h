#pragma once

#include "features/proxy/model/proxy_tile_look.h"

#include <QPointF>

#include <optional>

// How a proxy row moves: the looping looks (on the shared ambient clock), the pop-in of a new delay look, the
// cross-fades of the delay area and the flag slot, and the arrival of a flag. Everything is a pure function of
// time, so views paint and tests check the same frames.
namespace tile_motion {

// Durations in milliseconds.
inline constexpr int popFadeMs = 200;
inline constexpr int delaySwitchMs = 250;
inline constexpr int flagSwitchMs = 300;
inline constexpr int ringMs = 700;
inline constexpr int flagGrowMs = 500;
inline constexpr int flagFadeMs = 200;

// Loop periods in seconds.
inline constexpr double logoPeriod = 2.8;
inline constexpr double shimmerPeriod = 1.3;
inline constexpr double breathingCycle = 1.8;
inline constexpr double spinPeriod = 1.0;
inline constexpr double searchPeriod = 1.4;
inline constexpr double searchRadius = 2.5;

// The phase (0 up to 1) of a loop of the given period at a time of the ambient clock.
double phaseAt(double seconds, double period);

// Curves, each from 0 at t = 0 to 1 at t = 1 (t is clamped).
double easeOut(double t);    // cubic (0.25, 0.1), (0.25, 1)
double easeInOut(double t);  // cubic (0.42, 0), (0.58, 1)
double easeOutBack(double t); // overshoots a little before settling
// The logo's own ease: (1 - cos(pi x clamp(x, 0, 1))) / 2.
double logoEase(double x);

// Alpha (0.25 to 0.9) of strip 0, 1 or 2 of the loading logo at a phase of its 2.8 s loop: the strips light up one
// after the other and go out one after the other. Phase 0 is the still frame.
double loadingStripAlpha(double phase, int strip);

// The pop-in of a delay look that arrived: how long it takes for the row state, none for states that never pop.
std::optional<int> popDurationMs(ProxyRowState state);
struct Pop {
    double scale = 1;
    double opacity = 1;
    bool operator==(const Pop&) const = default;
};
// Scale 0.5 to 1 along easeOutBack over the duration, opacity 0 to 1 over 200 ms.
Pop popAt(double elapsedMs, int durationMs);

// A linear fade from 0 to 1 over the duration.
double fadeIn(double elapsedMs, int durationMs);

// A flag whose address just arrived: a ring behind it grows from 1 to 1.7 (easeOut) and fades out over 700 ms,
// while the flag grows from 0.4 to 1 (easeOutBack) over 500 ms and fades in over 200 ms.
struct Arrival {
    double ringScale = 1.7;
    double ringOpacity = 0;
    double flagScale = 1;
    double flagOpacity = 1;
    bool done = true;
};
Arrival arrivalAt(double elapsedMs);

// The sync badge turns anticlockwise once a second: its angle in degrees (0 to -360).
double badgeAngle(double seconds);
// The searching icon's offset on its 2.5 px circle, once every 1.4 s.
QPointF searchingOffset(double seconds);
// The shimmer band's centre across the box (a fraction of its width; starts and ends outside it).
double shimmerCentre(double seconds);
inline constexpr double shimmerBand = 0.6; // width of the band, as a fraction of the box
// The breathing placeholder's opacity: 0.55 + 0.45 x easeInOut(1 - |2f - 1|) over a 1.8 s cycle.
double breathingOpacity(double seconds);

// Rows that wait: untested, connecting, registering, searching, reconnecting.
bool rowWaits(ProxyRowState state);

// Which parts of a row loop on the ambient clock (they show their first frame while motion is off).
struct Loops {
    bool delay = false; // the loading logo, the searching orbit, a spinning badge
    bool flag = false;  // the waiting shimmer, the reconnecting flag's badge
    bool any() const { return delay || flag; }
    bool operator==(const Loops&) const = default;
};
Loops loopsOf(const PingLook& ping, FlagLook flag, ProxyRowState state);

// The delay area cross-fades when this key changes.
struct DelayKey {
    ProxyRowState state = ProxyRowState::untested;
    ProxyPingStyle style = ProxyPingStyle::number;
    bool pinging = false;
    bool operator==(const DelayKey&) const = default;
};

// What a changed row starts, from its look before and after the change (none of it for a quiet row).
struct Change {
    bool switchDelay = false;      // cross-fade the delay area from its old look
    std::optional<int> popMs;      // and pop the new one in
    bool switchFlag = false;       // cross-fade the flag slot from its old look
    bool arrive = false;           // the flag's arrival effect
    bool any() const { return switchDelay || switchFlag || arrive; }
};
Change changeOf(const kcore::OutboundInfo& before, const kcore::OutboundInfo& after, ProxyPingStyle style);

} // namespace tile_motion
