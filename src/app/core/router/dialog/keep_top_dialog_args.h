#pragma once

#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/keep_top_counts.h"
#include "features/proxy/keep_top/profile_proxies.h"

#include <QStringList>

#include <cstdint>
#include <vector>

// KeepTopDialog: how many of a big subscription's proxies keep running; closes with a KeepTopAnswer.
struct KeepTopDialogArgs {
    // The regions of the profile's proxies, in display order.
    std::vector<RegionCount> countries;
    // The number of proxies of the profile.
    int count = 0;
    QStringList selected;
    std::int64_t keep = 5;
    bool quick = true;
};

// keep 0: the user wants to choose the proxies by hand.
struct KeepTopAnswer {
    QStringList countries;
    std::int64_t keep = 0;
    bool quick = true;

    bool operator==(const KeepTopAnswer&) const = default;
};

// KeepTagsDialog: the proxies of one profile to hand-pick from; closes with the chosen tags in profile order.
struct KeepTagsDialogArgs {
    ProfileEntity profile;
    std::vector<ProxyEntry> entries;
};
