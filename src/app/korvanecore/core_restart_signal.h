#pragma once

#include "state/providers.h"

// Raised each time the set of core connections may have changed, so that holders of core streams subscribe again.
// Watchers react to the change, not to the value.
class CoreRestartSignal : public platform::Notifier<int> {
public:
    int build(platform::Ref&) override { return 0; }
    void restart() { setState(state() + 1); }
};

extern const platform::NotifierProvider<CoreRestartSignal> coreRestartSignalProvider;
