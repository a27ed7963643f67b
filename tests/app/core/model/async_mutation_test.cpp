/*
 * Pins the text forms, equality and hashing of AsyncMutation. The traces are built by hand from
 * one frame, so texts and comparisons don't depend on the running stack.
 */
#include "core/model/async_mutation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AsyncMutation, TextForms) {
    EXPECT_EQ(AsyncMutation::idle().toString(), u"AsyncMutation.idle()"_s);
    EXPECT_EQ(AsyncMutation::inProgress().toString(), u"AsyncMutation.inProgress()"_s);
    EXPECT_EQ(AsyncMutation::success().toString(), u"AsyncMutation.success()"_s);
    const platform::StackTrace trace({{u"main"_s, u"main.cpp"_s, 3}});
    EXPECT_EQ(AsyncMutation::fail(platform::Error::of(u"boom"_s, trace)).toString(),
              u"AsyncMutation.fail(error: boom, stackTrace: "_s % trace.toString() % u')');
}

TEST(AsyncMutation, EqualityAndHashFollowVariantErrorAndTrace) {
    const platform::StackTrace trace({{u"main"_s, u"main.cpp"_s, 3}});
    const platform::Error error = platform::Error::of(u"boom"_s, trace);
    const AsyncMutation failed = AsyncMutation::fail(error);

    EXPECT_EQ(AsyncMutation::idle(), AsyncMutation::idle());
    EXPECT_NE(AsyncMutation::idle(), AsyncMutation::success());
    EXPECT_NE(AsyncMutation::inProgress(), AsyncMutation::success());
    EXPECT_EQ(failed, AsyncMutation::fail(error));
    // Equal values must hash alike; unequal hashes aren't checked, since collisions are allowed.
    EXPECT_EQ(qHash(failed), qHash(AsyncMutation::fail(error)));
    // Same exception with an empty trace: the trace alone makes two failures differ. The next
    // check keeps the trace and changes the error instead.
    EXPECT_NE(failed, AsyncMutation::fail(platform::Error{error.exception, platform::StackTrace()}));
    EXPECT_NE(failed, AsyncMutation::fail(platform::Error::of(u"other"_s, trace)));
    EXPECT_NE(failed, AsyncMutation::idle());
}

} // namespace
