#pragma once

#include "features/proxy/keep_top/keep_top_counts.h"

#include <QHash>
#include <QStringList>

#include <cstdint>

// What the keep-top card under the proxy list reads from the profile, the proxy count and the shown group.
struct KeepTopFooterInput {
    std::int64_t keep = 5;
    QStringList regions;
    QStringList tags;
    int total = 0;
    int runningCount = 0;
    bool picking = false;
    bool offers = false;
};

// How the card reads, derived on every build.
struct KeepTopFooterState {
    bool visible = false;
    bool chosenMode = false;
    bool workingMode = false;
    bool limited = false;
    bool pickingNow = false;
    int shownRunning = 0;
    int target = 0;
    bool isShort = false;
    TestedCounts tested;
    int faster = 0;
    // The big number: what is left to test while picking, else what runs.
    int bigNumber = 0;
    int sleeping = 0;

    enum class Mode { chosen, shortOf, top, working, all };
    Mode mode = Mode::all;
};

KeepTopFooterState keepTopFooterState(const KeepTopFooterInput& input, const OutboundItems& items);

// The running number of a group: items not resting, without the "lowest" and "balance" entries.
int keepTopRunningCount(const OutboundItems& items);

// A number as a share of total for the run bar: 0 below 1, else at least 2.5 % and at most all of it.
double runBarShare(int n, int total);

// The proxies of the last "Test again" not tested since: marks whose tag still has its recorded test time.
int retestLeft(const QHash<QString, qint64>& marks, const OutboundItems& items);

// The action row's chip of the app bar shows when keep top is on, or offered.
bool keepTopActionOn(std::int64_t keep, const QStringList& tags, int total);
