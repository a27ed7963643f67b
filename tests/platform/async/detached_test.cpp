/*
 * Starts tasks that nobody awaits and checks where their failures go: to the uncaught-error
 * handler, which is shared by the whole process. The tasks wait on a hand-driven clock, so a
 * failure happens inside advance(). Whoever installs a handler has to remove it again before the
 * next test.
 */
#include "async/delay.h"
#include "async/detached.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Collects what reaches the uncaught-error handler while it lives.
class CaughtErrors {
public:
    // The handler captures this object, which must therefore not be moved or copied while
    // installed.
    CaughtErrors() {
        platform::setUncaughtErrorHandler([this](const platform::Error& error) {
            messages.push_back(error.message());
            return true;
        });
    }
    // Removed before messages is destroyed, so no later error can reach a dead vector.
    ~CaughtErrors() { platform::setUncaughtErrorHandler({}); }

    std::vector<QString> messages;
};

QCoro::Task<int> failAfter(platform::Clock& clock, std::chrono::milliseconds wait) {
    co_await platform::delay(clock, wait);
    throw std::runtime_error("lost in the background");
}

// The flag is written after the suspension, so the caller's variable must live until then.
QCoro::Task<void> finishAfter(platform::Clock& clock, std::chrono::milliseconds wait, bool& finished) {
    co_await platform::delay(clock, wait);
    finished = true;
}

} // namespace

TEST(StartDetached, aFailureAfterASuspensionReachesTheHandler) {
    CaughtErrors caught;
    testsupport::FakeClock clock;
    platform::startDetached(failAfter(clock, 10ms));
    // The task is suspended and has not thrown yet.
    EXPECT_TRUE(caught.messages.empty());
    clock.advance(10ms);
    EXPECT_EQ(caught.messages, std::vector<QString>{QStringLiteral("lost in the background")});
}

TEST(StartDetached, aTaskThatEndsWellReportsNothing) {
    CaughtErrors caught;
    testsupport::FakeClock clock;
    bool finished = false;
    platform::startDetached(finishAfter(clock, 5ms, finished));
    clock.advance(5ms);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(caught.messages.empty());
}

TEST(StartDetached, aHandlerThatThrowsDoesNotEscape) {
    platform::setUncaughtErrorHandler([](const platform::Error&) -> bool { throw std::logic_error("handler broke"); });
    testsupport::FakeClock clock;
    platform::startDetached(failAfter(clock, 1ms));
    // The task resumes and fails inside this call, so an exception leaving the handler would come
    // out here.
    EXPECT_NO_THROW(clock.advance(1ms));
    platform::setUncaughtErrorHandler({});
}
