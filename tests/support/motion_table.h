#pragma once

// One table of a screen's one-shot motions on the injected clock: each row is checked at its start, in its middle,
// at its end, and with "reduce animations" on.

#include "core/preferences/preferences.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct Motion {
    std::string name;
    // Kept alive for the table and shown before it moves; may be empty when the screen is shown already.
    std::shared_ptr<QWidget> owner;
    std::chrono::milliseconds duration;
    // true: towards its end; false: back to rest.
    std::function<void(bool)> go;
    // 0 at rest, 1 at the end (above 1 while a curve overshoots).
    std::function<double()> value;
    // Plays only forward, from its start each time (the reduced check plays it again and expects its end at once).
    bool oneWay = false;
};

// Started, a motion stands at its start; half-way it is under way (clear of both ends); after its time it is at its
// end. With "reduce animations" on, the way back (or a replay) is a jump.
inline void expectMotions(const std::vector<Motion>& motions, FakeClock& clock, platform::ProviderContainer& container) {
    const auto reduce = [&container](bool on) { probe(container.notifier(Preferences::reduceAnimations).update(on)); };
    for (const Motion& motion : motions) {
        SCOPED_TRACE(motion.name);
        reduce(false);
        if (motion.owner)
            motion.owner->show();
        motion.go(true);
        EXPECT_NEAR(motion.value(), 0.0, 1e-9); // start
        clock.advance(motion.duration / 2);
        EXPECT_GT(std::abs(motion.value()), 0.05); // middle
        EXPECT_GT(std::abs(motion.value() - 1), 0.05);
        clock.advance(motion.duration - motion.duration / 2);
        EXPECT_NEAR(motion.value(), 1.0, 1e-9); // end
        reduce(true);
        motion.go(motion.oneWay);
        EXPECT_NEAR(motion.value(), motion.oneWay ? 1.0 : 0.0, 1e-9); // reduced: at once
    }
    reduce(false);
}

} // namespace testsupport
