#pragma once

#include "async/backoff.h"
#include "core/logger/logger.h"
#include "korvanecore/message_equality.h"
#include "state/providers.h"

#include <kcore.pb.h>

// The core's traffic statistics while the service runs (all zero otherwise); it subscribes again after the stream
// ends, 2 s doubling to 30 s, back to 2 s once a subscription delivers twice or the service stops. Kept 10 s after
// its last reader leaves.
class StatsNotifier : public platform::Notifier<platform::AsyncValue<kcore::SystemInfo>>, private AppLogger {
public:
    StatsNotifier();

    State build(platform::Ref& ref) override;

private:
    platform::Backoff retry_;
    State shown_ = State::loading();
};

extern const platform::NotifierProvider<StatsNotifier> statsNotifierProvider;
