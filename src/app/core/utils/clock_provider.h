#pragma once

#include "async/clock.h"
#include "state/providers.h"

// The clock logic schedules its timers on; tests override it with a FakeClock.
inline const platform::Provider<platform::Clock*> clockProvider{
    "clockProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) { return &platform::Clock::system(); }};
