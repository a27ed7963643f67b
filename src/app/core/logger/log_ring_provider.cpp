/*
 * Hands out a pointer to the process's ring without owning it.
 */
#include "core/logger/log_ring_provider.h"

const platform::Provider<LogRing*> logRingProvider{"logRingProvider", platform::Lifetime::keepAlive(),
                                                   [](platform::Ref&) { return &logRing(); }};
