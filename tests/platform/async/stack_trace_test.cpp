#include "async/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// Out of line in every build type: the test looks for this frame.
[[gnu::noinline]] platform::Error failHere() {
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        return platform::Error::current();
    }
}
} // namespace

TEST(Error, carriesTheMessageAndTheThrowingCaller) {
    const platform::Error error = failHere();
    EXPECT_EQ(error.message(), QStringLiteral("boom"));
    ASSERT_FALSE(error.stackTrace.isEmpty());
    EXPECT_TRUE(error.stackTrace.frames().first().function.contains(QStringLiteral("failHere")))
        << error.stackTrace.toString().toStdString();
    // Relative to the source tree, whatever folder the tree was built in.
    EXPECT_EQ(error.stackTrace.frames().first().file, QStringLiteral("tests/platform/async/stack_trace_test.cpp"));
    EXPECT_THROW(error.rethrow(), std::runtime_error);
}
