#pragma once

#include "core/logger/logging.h"
#include "state/providers.h"

// The run's in-memory log ring; tests give a ring of their own.
extern const platform::Provider<LogRing*> logRingProvider;
