#pragma once

#include "async/stream.h"
#include "korvanecore/core_interface/core_client.h"
#include "state/providers.h"

#include <memory>

// What crash reports and diagnostics ask of the cores: the two clients, whether one core serves both, and the
// restarts after a crash. The run's reads the core service; tests give their own (e.g. an in-process stand-in).
class DiagnosticsCore {
public:
    virtual ~DiagnosticsCore() = default;

    // The foreground and background clients; throw while the core is not set up.
    virtual std::shared_ptr<CoreClient> foreground() const = 0;
    virtual std::shared_ptr<CoreClient> background() const = 0;
    virtual bool isSingleChannel() const = 0;
    // Fires after each automatic restart of a crashed core process; never where the platform runs no such process.
    virtual platform::Stream<platform::Unit> coreCrashes() const = 0;
};

// The run's: the core service's interface (its calls throw CoreServiceMissing when the run has no service).
std::shared_ptr<DiagnosticsCore> serviceDiagnosticsCore(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<DiagnosticsCore>> diagnosticsCoreProvider;
