#pragma once

#include "async/clock.h"
#include "state/providers.h"

// The clock logic schedules its timers on; tests override it with a FakeClock.
extern const platform::Provider<platform::Clock*> clockProvider;
