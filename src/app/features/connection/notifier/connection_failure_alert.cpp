#include "features/connection/notifier/connection_failure_alert.h"

#include "core/router/dialog/dialog_notifier.h"
#include "gen/translations.h"
#include "router/router.h"


namespace {

// The failures the service mode mends: the privilege was not given, or the VPN service could not be installed on
// this machine at all (the host's "Couldn't install the VPN service: pkexec is not available").
bool mendedByServiceMode(const ConnectionFailure& failure, const Presentation& presented) {
    if (failure.is<MissingPrivilege>())
        return true;
    return failure.is<UnexpectedConnectionFailure>() && presented.message &&
           presented.message->contains(QStringLiteral("install the VPN service"));
}

} // namespace

QCoro::Task<void> showConnectionFailure(DialogNotifier& dialogs, std::function<platform::Router*()> router,
                                        ConnectionFailure failure, std::shared_ptr<const Translations> texts) {
    const Presentation presented = failure.present(*texts);
    if (!mendedByServiceMode(failure, presented)) {
        auto showing = dialogs.showCustomAlertFromErr(presented);
        co_await showing;
        co_return;
    }
    auto asking = dialogs.showAlertWithAction(presented, texts->errors().singbox().changeServiceMode());
    if (!co_await asking)
        co_return;
    platform::Router* found = router ? router() : nullptr;
    if (!found)
        co_return;
    // Pushed: back from the service mode returns to the page the message was shown over.
    auto going = found->pushNamed(QStringLiteral("inboundOptions"), {},
                                  {{QStringLiteral("row"), QString::fromLatin1(kServiceModeRow)}});
    co_await going;
}
