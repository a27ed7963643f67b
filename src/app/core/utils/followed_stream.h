#pragma once

#include "async/backoff.h"
#include "async/clock.h"
#include "async/result.h"
#include "async/stream.h"
#include "core/logger/logger.h"
#include "core/utils/duration_text.h"
#include "state/ref.h"

#include <functional>
#include <memory>
#include <optional>

// Follows a core stream for one build of a notifier: failure events are dropped, values go to onValue, and from
// the second value of the subscription on the back-off starts over (the core replays its last value first, so
// the second one is the first fresh one). When the stream ends, "<endedText><wait>" is logged at debug level and
// the provider rebuilds (subscribing afresh) after the back-off's next wait. The build's disposal cancels the
// subscription and a pending rebuild. A value delivered while subscribing is returned instead of passed on, so
// the build can return it as its state.
template <typename T, typename F>
std::optional<T> followWithBackoff(platform::Ref& ref, const platform::Stream<platform::Result<T, F>>& events,
                                   platform::Backoff& backoff, platform::Clock& clock, Logger logger,
                                   QString endedText, std::function<void(const T&)> onValue) {
    struct Follow {
        bool subscribing = true;
        std::optional<T> first;
        int count = 0;
        std::unique_ptr<platform::TimerHandle> rebuild;
        platform::Subscription subscription;
    };
    auto follow = std::make_shared<Follow>();
    ref.onDispose([follow] {
        follow->rebuild.reset();
        follow->subscription.cancel();
    });
    const platform::Ref self = ref;
    follow->subscription = events.listen(
        [follow, onValue, backoff = &backoff](const platform::Result<T, F>& event) {
            if (!event)
                return;
            if (++follow->count > 1)
                backoff->reset();
            if (follow->subscribing)
                follow->first = *event;
            else
                onValue(*event);
        },
        {},
        [follow, self, backoff = &backoff, clock = &clock, logger = std::move(logger), endedText] {
            if (!self.isActive())
                return;
            const auto wait = backoff->next();
            logger.debug(endedText + durationText(wait));
            follow->rebuild = clock->schedule(wait, [self] {
                if (self.isActive())
                    self.invalidateSelf();
            });
        });
    follow->subscribing = false;
    return std::move(follow->first);
}
