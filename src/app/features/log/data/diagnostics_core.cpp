/*
 * Forwards each question about the cores to the core service that was read when the object was
 * made. The two clients and the single-channel question look up the service's interface on each
 * call, so a missing service shows as an exception there and not at construction.
 */
#include "features/log/data/diagnostics_core.h"

#include "korvanecore/core_interface/core_interface_desktop.h"
#include "korvanecore/korvane_core_service_provider.h"

namespace {

class ServiceDiagnosticsCore final : public DiagnosticsCore {
public:
    explicit ServiceDiagnosticsCore(std::shared_ptr<KorvaneCoreService> service) : service_(std::move(service)) {}

    std::shared_ptr<CoreClient> foreground() const override { return requireCoreService(service_)->coreInterface().fgClient(); }
    std::shared_ptr<CoreClient> background() const override { return requireCoreService(service_)->coreInterface().bgClient(); }
    bool isSingleChannel() const override { return requireCoreService(service_)->coreInterface().isSingleChannel(); }
    platform::Stream<platform::Unit> coreCrashes() const override {
        // The pointer is null both without a service and when its interface is not the desktop
        // one. Either way the caller gets the stream below, which accepts a subscriber and sends
        // it nothing.
        auto* desktop = service_ ? qobject_cast<CoreInterfaceDesktop*>(&service_->coreInterface()) : nullptr;
        if (desktop)
            return desktop->coreCrashes();
        return platform::Stream<platform::Unit>(
            [](platform::Observer<platform::Unit>) { return platform::Subscription(); });
    }

private:
    std::shared_ptr<KorvaneCoreService> service_;
};

} // namespace

std::shared_ptr<DiagnosticsCore> serviceDiagnosticsCore(platform::Ref& ref) {
    return std::make_shared<ServiceDiagnosticsCore>(ref.read(korvaneCoreServiceProvider));
}

const platform::Provider<std::shared_ptr<DiagnosticsCore>> diagnosticsCoreProvider{
    "diagnosticsCoreProvider", platform::Lifetime::keepAlive(), serviceDiagnosticsCore};
