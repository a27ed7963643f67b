#pragma once

#include "async/lazy_task.h"
#include "async/result.h"
#include "async/stream.h"
#include "features/connection/model/connection_failure.h"
#include "singbox/model/core_status.h"
#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

// What the connection needs of the core: the core service's operations (each yields the core's failure text or a
// value and may also throw) and the host's view of the privileged tunnel service. Bound to the core service by
// connectionCoreProvider; tests use fakes.
class ConnectionCore {
public:
    template <typename T, typename F = QString> using Task = platform::LazyTask<T, F>;
    using Unit = platform::Unit;

    virtual ~ConnectionCore() = default;

    virtual Task<Unit> setup() = 0;
    // Hands the full options to the core.
    virtual Task<Unit> changeOptions(SingboxConfigOption options) = 0;
    virtual Task<Unit, ConnectionFailure> start(QString configPath, QString configName, bool disableMemoryLimit) = 0;
    // In place when possible, else a restart.
    virtual Task<Unit> reload(QString configPath, QString configName, bool disableMemoryLimit) = 0;
    virtual Task<Unit> stop() = 0;
    // The latest status first, then every change.
    virtual platform::Stream<CoreStatus> watchStatus() = 0;

    // The host's last report: VPN mode is served by the privileged tunnel service, and that service is ready.
    virtual bool tunnelService() const = 0;
    virtual bool serviceReady() const = 0;
    // Completes once the host has installed the privileged service and reports it ready; failures are thrown.
    virtual QCoro::Task<void> installAdminBgService() = 0;
    // Stops the core interface itself (not through the service); failures are thrown.
    virtual QCoro::Task<void> stopInterface() = 0;
};

// The core calls of the run, over the core service and its interface.
std::shared_ptr<ConnectionCore> buildConnectionCore(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<ConnectionCore>> connectionCoreProvider;
