#pragma once

#include "core/logger/logger.h"
#include "core/utils/throttler.h"
#include "korvanecore/message_equality.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <kcore.pb.h>

// The outbound in use, with the actions of the home screen's delay indicator. Loading or failed exactly when the
// main outbounds are.
class ActiveProxyNotifier : public platform::Notifier<platform::AsyncValue<kcore::OutboundInfo>>, private AppLogger {
public:
    ActiveProxyNotifier();

    State build(platform::Ref& ref) override;

    // A delay test of the outbound in use, at most once a second; returns at once. A failure is logged.
    void urlTest();
    // The group's choice becomes "lowest", its fastest member; a failure is logged and shown as a toast.
    QCoro::Task<void> switchToLowest(QString groupTag);
    // An upload test of the outbound in use with the size of "upload-test-size".
    QCoro::Task<void> uploadTest();

    // For tests: the throttler's time source.
    void setThrottleTime(Throttler::TimeSource now) { throttler_ = Throttler(std::move(now)); }

private:
    QCoro::Task<void> runUrlTest();
    void toastError(QString (*text)(const class Translations&));

    Throttler throttler_;
};

extern const platform::NotifierProvider<ActiveProxyNotifier> activeProxyNotifierProvider;
