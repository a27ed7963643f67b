#pragma once

#include "async/lazy_task.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/logger/logger.h"
#include "features/proxy/model/proxy_failure.h"
#include "korvanecore/shared_outbound_group.h"

#include <QString>
#include <QStringList>

#include <kcore.pb.h>
#include <memory>
#include <optional>

class KorvaneCoreService;

// The proxies' only way to the core. No operation throws: refusals, exceptions and stream errors all arrive as
// ProxyFailure values.
class ProxyRepository {
public:
    using Unit = platform::Unit;
    template <typename T> using Task = platform::LazyTask<T, ProxyFailure>;
    template <typename T> using Events = platform::Stream<platform::Result<T, ProxyFailure>>;

    virtual ~ProxyRepository() = default;

    // The first group of the core's outbound list, shared and read-only (null when it reports none).
    virtual Events<OutboundGroupHandle> watchProxies() = 0;
    // The active groups with the chain hop.
    virtual Events<kcore::OutboundGroupList> watchActiveProxies() = 0;
    // "lowest" as the outbound tag names the group that always uses its fastest member.
    virtual Task<Unit> selectProxy(QString groupTag, QString outboundTag) = 0;
    // The empty tag tests the outbound in use.
    virtual Task<Unit> urlTest(QString tag) = 0;
    virtual Task<Unit> urlTestProxies(QStringList tags) = 0;
    virtual Task<Unit> uploadTest(QString tag, qint64 bytes) = 0;
    virtual Task<Unit> downloadTest(QString tag, qint64 bytes) = 0;
    virtual Task<Unit> clearSpeedTests() = 0;
    virtual Task<Unit> startDeepSearch(QString tag) = 0;
};

class ProxyRepositoryImpl final : public ProxyRepository, private InfraLogger {
public:
    explicit ProxyRepositoryImpl(std::shared_ptr<KorvaneCoreService> core);

    Events<OutboundGroupHandle> watchProxies() override;
    Events<kcore::OutboundGroupList> watchActiveProxies() override;
    Task<Unit> selectProxy(QString groupTag, QString outboundTag) override;
    Task<Unit> urlTest(QString tag) override;
    Task<Unit> urlTestProxies(QStringList tags) override;
    Task<Unit> uploadTest(QString tag, qint64 bytes) override;
    Task<Unit> downloadTest(QString tag, qint64 bytes) override;
    Task<Unit> clearSpeedTests() override;
    Task<Unit> startDeepSearch(QString tag) override;

private:
    // The core's operation with its refusal text and anything thrown turned into a ProxyFailure.
    static Task<Unit> guarded(platform::LazyTask<Unit, QString> call);

    std::shared_ptr<KorvaneCoreService> core_;
};
