/*
 * Hands out the address of the system clock and creates none itself.
 */
#include "core/utils/clock_provider.h"

const platform::Provider<platform::Clock*> clockProvider{"clockProvider", platform::Lifetime::keepAlive(),
                                                         [](platform::Ref&) { return &platform::Clock::system(); }};
