#pragma once

#include "async/result.h"
#include "core/logger/logger.h"
#include "korvanecore/message_equality.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <kcore.pb.h>
#include <memory>
#include <optional>

// Which proxies a speed test started from a list covers.
enum class SpeedTestTarget { shown, chosen };

// What keep top asks of the proxy list: delay and speed tests of given tags and the speed-test target question.
// The default works over the proxy repository with the test size and direction of the core options.
class KeepTopProxyActions : public platform::Notifier<platform::Unit>, protected AppLogger {
public:
    KeepTopProxyActions();

    platform::Unit build(platform::Ref&) override { return {}; }

    // A delay test of exactly these tags; false when the core refused (logged).
    virtual QCoro::Task<bool> urlTestProxies(QStringList tags);
    // A speed test of one tag in the configured direction; a refusal is logged and shown as a toast.
    virtual QCoro::Task<void> speedTest(QString tag);
    // Which proxies to speed-test, given how many are chosen and shown; none when dismissed.
    virtual QCoro::Task<std::optional<SpeedTestTarget>> pickSpeedTestTarget(int chosen, int shown);
};

inline const platform::NotifierProvider<KeepTopProxyActions> keepTopProxyActionsProvider{
    "keepTopProxyActionsProvider", platform::Lifetime::keepAlive()};

// The proxy list's current group as keep top reads it: none while the service is off or the core reports none.
platform::Stream<std::optional<kcore::OutboundGroup>> watchKeepTopGroup(platform::Ref& ref);

inline const platform::StreamProvider<std::optional<kcore::OutboundGroup>> keepTopGroupProvider{
    "keepTopGroupProvider", platform::Lifetime::autoDispose(), watchKeepTopGroup};
