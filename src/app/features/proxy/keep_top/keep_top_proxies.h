#pragma once

#include "async/result.h"
#include "core/logger/logger.h"
#include "korvanecore/message_equality.h"
#include "features/proxy/model/speed_test_direction.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <kcore.pb.h>
#include <memory>
#include <optional>


// What keep top asks of the proxy list: delay and speed tests of given tags and the speed-test target question.
// The default asks the proxies overview notifier and the speed-test dialog.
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

extern const platform::NotifierProvider<KeepTopProxyActions> keepTopProxyActionsProvider;

// The proxy list's current group as keep top reads it, in the core's order: null while there is none.
using KeepTopGroup = std::shared_ptr<const kcore::OutboundGroup>;
KeepTopGroup keepTopGroupOf(platform::Ref& ref);

extern const platform::Provider<KeepTopGroup> keepTopGroupProvider;
