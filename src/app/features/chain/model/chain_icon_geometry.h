#pragma once

#include <QPointF>

#include <array>

// The moving chained-hop icons as numbers: the comet orbiting the shield and the door with its three travellers.
namespace chain_icons {

// The orbit: an ellipse of half-axes 10 and 3.5 turned by −0.22 rad, as an offset from the box's centre.
QPointF orbitPoint(double angle);
constexpr int orbitSegments = 64;
// The opacity of an orbit segment whose middle angle has the sine s.
double orbitSegmentOpacity(double s);

struct CometDot {
    double angle;
    double radius;
    double opacity;
    // Drawn in front of the shield (sin > 0), else behind it.
    bool front;
};
// The 19 dots of the comet at a phase (0..1), tail first (n = 18) and the head (n = 0) last.
std::array<CometDot, 19> cometDots(double phase);

// The door's opening at time t (s, 0..6.8) as a fraction of π/2.
double doorOpening(double t);

struct Traveller {
    double x;        // position p on the line y = 12 of the 24-unit grid
    double squash;   // k
    double opacity;
    // The oval: width 2.4·k and height 2.4/√k around (p + 1.2·(2 − k), 12).
    QPointF centre() const;
    double width() const;
    double height() const;
};
constexpr std::array<double, 3> travellerBases{8.3, 4.7, 1.1};
// The three travellers at time t (s).
std::array<Traveller, 3> travellersAt(double t);

} // namespace chain_icons
