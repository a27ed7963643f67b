#pragma once

#include "async/result.h"
#include "state/providers.h"

// Offers a deep search when nothing of the running core answers. Empty until the proxy views exist: it only has to
// be there so the connection wrapper can keep it alive for the run.
class DeepSearchPrompt : public platform::Notifier<platform::Unit> {
public:
    platform::Unit build(platform::Ref&) override { return platform::unit; }
};

inline const platform::NotifierProvider<DeepSearchPrompt> deepSearchPromptProvider{"deepSearchPromptProvider",
                                                                                   platform::Lifetime::keepAlive()};
