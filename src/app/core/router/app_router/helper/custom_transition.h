#pragma once

#include "router/route.h"

#include <QString>

// The two transitions of sub-routes.
enum class TransitionType { slide, fade };

// "TransitionType.slide" and so on.
QString toString(TransitionType type);

// The page transition of a sub-route: the router view runs it forward in 150 ms and back in 100 ms, following the
// animation value without a curve; a slide comes from the leading edge's opposite side (mirrored right-to-left).
platform::PageTransition customTransition(TransitionType type);
