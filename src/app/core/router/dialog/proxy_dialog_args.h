#pragma once

#include "features/proxy/model/speed_test_direction.h"

#include <kcore.pb.h>
#include <optional>

// The arguments of the proxy views' dialogs.

// SpeedTestDialog: chooses direction, amount and (when offered) how many of the fastest to test; stores them and
// closes with the SpeedTestTarget, or nothing when cancelled.
struct SpeedTestDialogArgs {
    int shownCount = 0;
    // None: the choice between shown and chosen proxies is not offered.
    std::optional<int> chosenCount;
    bool offerLimit = false;
};

// ProxyInfoDialog: everything known about one outbound, followed live by its tag; closes with nothing.
struct ProxyInfoDialogArgs {
    kcore::OutboundInfo outbound;
};

// InsecureProxyNoteDialog: why the outbound is not secure; closes with nothing.
struct InsecureProxyNoteArgs {
    kcore::OutboundInfo outbound;
};
