#pragma once

#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <memory>
#include <optional>

// The connection's use of the core service. So far only the option set it last handed to the core, which the
// options notifier compares changes with; set just before the options go to the core, none until the first apply
// of the run.
class ConnectionRepositoryImpl {
public:
    const std::optional<SingboxConfigOption>& lastOptions() const { return lastOptions_; }
    void setLastOptions(SingboxConfigOption options) { lastOptions_ = std::move(options); }

private:
    std::optional<SingboxConfigOption> lastOptions_;
};

inline const platform::Provider<std::shared_ptr<ConnectionRepositoryImpl>> connectionRepositoryProvider{
    "connectionRepositoryProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return std::make_shared<ConnectionRepositoryImpl>(); }};
