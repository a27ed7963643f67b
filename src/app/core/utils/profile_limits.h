#pragma once

#include <QtGlobal>

// The most outbounds and endpoints one profile may hold (docs/http.md, "Limits"): the client refuses a larger
// subscription before the core reads it, and the stand-in core refuses one as a core does. Memory and time of a
// connected profile grow with its proxies; past this they would no longer fit a desktop's memory.
inline constexpr qsizetype maxProfileOutbounds = 250'000;
