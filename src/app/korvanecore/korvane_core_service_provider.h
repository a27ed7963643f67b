#pragma once

#include "korvanecore/korvane_core_service.h"
#include "state/providers.h"

#include <memory>
#include <stdexcept>

// The one core service of the run, with the core interface of this platform; disposing the provider disposes the
// interface.
std::shared_ptr<KorvaneCoreService> buildKorvaneCoreService(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<KorvaneCoreService>> korvaneCoreServiceProvider;

// Thrown where the run has no core service (a container that overrides the provider with none) instead of calling
// through a null pointer.
class CoreServiceMissing : public std::logic_error {
public:
    CoreServiceMissing() : std::logic_error("this run has no core service") {}
};

// The service, or CoreServiceMissing when the run has none.
inline std::shared_ptr<KorvaneCoreService> requireCoreService(std::shared_ptr<KorvaneCoreService> service) {
    if (!service)
        throw CoreServiceMissing();
    return service;
}
