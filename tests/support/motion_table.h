#pragma once

#include "fake_clock.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// One motion of a table: driven towards its end, it is read at the start, in the middle and at the end of its time.
struct Motion {
    const char* name;
    std::shared_ptr<QWidget> owner; // shown before it moves
    std::chrono::milliseconds duration;
    std::function<void(bool)> go;   // true: towards the end, false: back
    std::function<double()> value;  // 0 at rest, 1 at the end
};

// Runs each motion on the fake clock with animations allowed, then, with them reduced, expects the way back to be a
// jump. `reduce` sets the "reduce animations" preference.
inline void expectMotions(const std::vector<Motion>& motions, FakeClock& clock, const std::function<void(bool)>& reduce) {
    for (const Motion& motion : motions) {
        SCOPED_TRACE(motion.name);
        reduce(false);
        if (motion.owner)
            motion.owner->show();
        motion.go(true);
        EXPECT_DOUBLE_EQ(motion.value(), 0.0); // start
        clock.advance(motion.duration / 2);
        EXPECT_GT(motion.value(), 0.05); // middle
        EXPECT_LT(motion.value(), 0.95);
        clock.advance(motion.duration - motion.duration / 2);
        EXPECT_DOUBLE_EQ(motion.value(), 1.0); // end
        reduce(true);
        motion.go(false);
        EXPECT_DOUBLE_EQ(motion.value(), 0.0); // reduced: at once
    }
    reduce(false);
}

} // namespace testsupport
