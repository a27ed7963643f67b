#pragma once

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Runs the event loop until condition holds or timeoutMs passes. Use as ASSERT_TRUE(waitUntil(...)): Qt's QTRY_*
// macros return from the test on failure without failing it under GoogleTest.
inline ::testing::AssertionResult waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    if (QTest::qWaitFor(condition, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "condition not met within " << timeoutMs << " ms";
}

} // namespace testsupport
