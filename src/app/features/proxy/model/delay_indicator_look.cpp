/*
 * Folds the visibility flag, the active outbound's async state and the card into one comparable
 * look. The checks run in order and the first that applies returns.
 */
#include "features/proxy/model/delay_indicator_look.h"

#include "features/proxy/model/outbound_rules.h"

DelayIndicatorLook delayIndicatorLookOf(bool shown, const platform::AsyncValue<kcore::OutboundInfo>& active,
                                        const std::optional<ActiveProxyCardData>& card, bool waitEnded) {
    using Kind = DelayIndicatorLook::Kind;
    if (!shown)
        return {Kind::hidden};
    const auto* outbound = active.hasError() ? nullptr : active.valueOrNull();
    if (!outbound)
        return {active.hasError() ? Kind::none : Kind::loading};
    const qint64 d = outbound->url_test_delay();
    if (card && card->offerFastest)
        return {Kind::offer, d};
    const bool serverFailed = card && card->serverStatus == StepStatus::failed;
    // With a failed server, 0 and 120 both turn dead; without one they stay a delay look. 65000
    // and above is dead either way.
    if (d >= 65000 || ((d < 1 || isValidDelay(d)) && serverFailed))
        return {Kind::dead, d};
    return {Kind::delay, d, waitEnded && d == 0};
}
