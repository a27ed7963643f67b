#pragma once

#include "async/backoff.h"
#include "core/logger/logger.h"
#include "korvanecore/message_equality.h"
#include "state/providers.h"

#include <kcore.pb.h>
#include <optional>

// The core's active groups with the chain hop while the service runs (one empty list otherwise). It subscribes
// again after the stream ends (2 s doubling to 30 s) and gives haptic feedback when the outbound in use starts or
// stops answering.
class MainOutboundsNotifier : public platform::Notifier<platform::AsyncValue<kcore::OutboundGroupList>>,
                              private AppLogger {
public:
    static constexpr std::chrono::milliseconds secondImpactAfter{150};

    MainOutboundsNotifier();

    State build(platform::Ref& ref) override;

private:
    void onList(const platform::Ref& ref, const kcore::OutboundGroupList& list);
    void handleConnectionHaptic(const platform::Ref& ref, qint64 delay);

    void show(State state);

    std::optional<bool> lastRunning_;
    State shown_ = State::loading();
    bool lastDelayValid_ = false;
    platform::Backoff retry_;
    std::unique_ptr<platform::TimerHandle> secondImpact_;
};

extern const platform::NotifierProvider<MainOutboundsNotifier> mainOutboundsNotifierProvider;
