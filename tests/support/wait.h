#pragma once

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Runs the event loop until condition holds or timeoutMs passes. Use as ASSERT_TRUE(waitUntil(...)): Qt's QTRY_*
// macros return from the test on failure without failing it under GoogleTest.
inline ::testing::AssertionResult waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    if (QTest::qWaitFor(condition, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "condition not met within " << timeoutMs << " ms";
}

// Runs what the event loop holds now and what that posts in turn, a few rounds deep, waiting for nothing new: for
// checks that an action has no further effect on this thread (its effects would be posted events or ready tasks).
inline void drainEvents(int rounds = 10) {
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace testsupport
