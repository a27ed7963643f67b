/*
 * Forwards the connection's operations to one shared core service and answers the two questions
 * about the privileged tunnel service from the macOS core interface, provided the service runs
 * that one. The adapter holds no state besides the service pointer, so two calls may see different
 * answers as the host's reports change. The provider at the end builds it from the watched core
 * service, and a new service value therefore leads to a new adapter.
 */
#include "features/connection/data/connection_core.h"

#include "korvanecore/core_interface/core_interface_macos.h"
#include "korvanecore/korvane_core_service_provider.h"

namespace {

// The connection's core calls, straight through to the core service; the privileged-service facts come from the
// host's VPN path when the service runs that interface.
class CoreServiceConnectionCore final : public ConnectionCore {
public:
    explicit CoreServiceConnectionCore(std::shared_ptr<KorvaneCoreService> service)
        : service_(std::move(service)) {}

    Task<Unit> setup() override { return service_->setup(); }
    Task<Unit> changeOptions(SingboxConfigOption options) override {
        return service_->changeOptions(std::move(options));
    }
    Task<Unit, ConnectionFailure> start(QString configPath, QString configName, bool disableMemoryLimit) override {
        return service_->start(std::move(configPath), std::move(configName), disableMemoryLimit);
    }
    Task<Unit> reload(QString configPath, QString configName, bool disableMemoryLimit) override {
        return service_->reload(std::move(configPath), std::move(configName), disableMemoryLimit);
    }
    Task<Unit> stop() override { return service_->stop(); }
    platform::Stream<CoreStatus> watchStatus() override { return service_->watchStatus(); }

    bool tunnelService() const override {
        const auto* host = hostPath();
        return host && host->tunnelService();
    }
    bool serviceReady() const override {
        const auto* host = hostPath();
        return host && host->serviceReady();
    }
    QCoro::Task<void> installAdminBgService() override {
        // The service keeps the interface alive while this runs.
        auto service = service_;
        co_await service->coreInterface().installAdminBgService();
    }
    QCoro::Task<void> stopInterface() override {
        // The copy lives in the coroutine's frame, so the adapter itself may be released while the
        // stop is awaited.
        auto service = service_;
        co_await service->coreInterface().stop();
    }

private:
    const CoreInterfaceMacOS* hostPath() const {
        // The cast gives null for another kind of interface. Both queries above then answer false,
        // and the repository skips the privileged-service step before a start.
        return dynamic_cast<const CoreInterfaceMacOS*>(&service_->coreInterface());
    }

    std::shared_ptr<KorvaneCoreService> service_;
};

} // namespace

std::shared_ptr<ConnectionCore> buildConnectionCore(platform::Ref& ref) {
    return std::make_shared<CoreServiceConnectionCore>(requireCoreService(ref.watch(korvaneCoreServiceProvider)));
}

const platform::Provider<std::shared_ptr<ConnectionCore>> connectionCoreProvider{
    "connectionCoreProvider", platform::Lifetime::keepAlive(), buildConnectionCore};
