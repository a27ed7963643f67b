/*
 * Plays a script of steps on a backoff and compares the delays it yields with the expected list.
 * By default the delays start at 2 s, double, and stay at the 30 s cap until a reset starts them
 * over.
 */
#include "async/backoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct BackoffCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    platform::Backoff backoff;
    std::string steps; // 'n': next(), 'r': reset()
    std::vector<std::chrono::milliseconds> delays;
};

class BackoffTest : public testing::TestWithParam<BackoffCase> {};

TEST_P(BackoffTest, yieldsDelaysInOrder) {
    // A copy, because next() and reset() change the backoff and the parameter is const.
    BackoffCase c = GetParam();
    std::vector<std::chrono::milliseconds> delays;
    for (const char step : c.steps) {
        if (step == 'n')
            delays.push_back(c.backoff.next());
        else
            c.backoff.reset();
    }
    EXPECT_EQ(delays, c.delays);
}

// A doubled delay above the cap is cut to it: 16 s doubles to 32 s and gives 30 s; with a cap of 5
// s, 4 s doubles to 8 s and gives 5 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackoffTest,
    testing::Values(BackoffCase{"doublesFromTwoSecondsAndStaysAtThirty", platform::Backoff(), "nnnnnnn",
                                {2s, 4s, 8s, 16s, 30s, 30s, 30s}},
                    BackoffCase{"resetStartsOverAtTwoSeconds", platform::Backoff(), "nnnrnn", {2s, 4s, 8s, 2s, 4s}},
                    BackoffCase{"resetAtTheCapStartsOver", platform::Backoff(), "nnnnnnrn",
                                {2s, 4s, 8s, 16s, 30s, 30s, 2s}},
                    BackoffCase{"resetBeforeAnyRetryChangesNothing", platform::Backoff(), "rnn", {2s, 4s}},
                    BackoffCase{"capNotAPowerOfTwo", platform::Backoff(1s, 5s), "nnnnn", {1s, 2s, 4s, 5s, 5s}}),
    [](const testing::TestParamInfo<BackoffCase>& param) { return param.param.name; });

} // namespace
