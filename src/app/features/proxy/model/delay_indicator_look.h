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

    bool operator==(const DelayIndicatorLook&) const = default;
    // Valid delays show the number; below 1 the test is still running.
    bool testing() const { return kind == Kind::delay && delay < 1; }
};

// Shown only while connected or without available proxies; the switch offer wins over a dead delay.
DelayIndicatorLook delayIndicatorLookOf(bool shown, const platform::AsyncValue<kcore::OutboundInfo>& active,
                                        const std::optional<ActiveProxyCardData>& card);
