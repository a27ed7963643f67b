#pragma once

#include "async/result.h"
#include "async/stream.h"
#include "features/stats/model/stats_failure.h"
#include "korvanecore/korvane_core_service_provider.h"
#include "state/providers.h"

#include <kcore.pb.h>
#include <memory>

// The core's traffic statistics, stream errors as failure values.
class StatsRepository {
public:
    virtual ~StatsRepository() = default;
    // Throws when the core cannot even open the stream.
    virtual platform::Stream<platform::Result<kcore::SystemInfo, StatsFailure>> watchStats() = 0;
};

class StatsRepositoryImpl final : public StatsRepository {
public:
    explicit StatsRepositoryImpl(std::shared_ptr<KorvaneCoreService> core)
        : core_(std::move(core)) {}

    platform::Stream<platform::Result<kcore::SystemInfo, StatsFailure>> watchStats() override;

private:
    std::shared_ptr<KorvaneCoreService> core_;
};

extern const platform::Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider;
