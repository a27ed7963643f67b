#pragma once

#include "korvanecore/korvane_core_service.h"
#include "state/providers.h"

#include <memory>

// The one core service of the run, with the core interface of this platform; disposing the provider disposes the
// interface.
std::shared_ptr<KorvaneCoreService> buildKorvaneCoreService(platform::Ref& ref);

inline const platform::Provider<std::shared_ptr<KorvaneCoreService>> korvaneCoreServiceProvider{
    "korvaneCoreServiceProvider", platform::Lifetime::keepAlive(), buildKorvaneCoreService};
