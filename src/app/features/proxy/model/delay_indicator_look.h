#pragma once

#include "features/proxy/active/active_proxy_card.h"
#include "state/async_value.h"

#include <kcore.pb.h>
#include <optional>

// What the delay pill under the connect button shows; looks are keyed by kind and, for numbers, by the delay.
struct DelayIndicatorLook {
    enum class Kind { hidden, loading, none, offer, dead, delay };
    Kind kind = Kind::hidden;
    qint64 delay = 0;
    // No delay came within the delay test's time-out: the pill stops looking busy until the next test.
    bool waitEnded = false;

    bool operator==(const DelayIndicatorLook&) const = default;
    // Valid delays show the number; below 1 the test is still running, unless its wait has ended.
    bool testing() const { return kind == Kind::delay && delay < 1 && !waitEnded; }
};

// Shown only while connected or without available proxies; the switch offer wins over a dead delay. waitEnded: the
// outbound in use has been untested past the delay test's time-out.
DelayIndicatorLook delayIndicatorLookOf(bool shown, const platform::AsyncValue<kcore::OutboundInfo>& active,
                                        const std::optional<ActiveProxyCardData>& card, bool waitEnded = false);
