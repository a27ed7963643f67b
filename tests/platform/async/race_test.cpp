/*
 * Races two coroutines that sleep on a fake clock and checks that the first to end decides the
 * result, be it a value or an exception. The loser is not cancelled but goes on to its end, and a
 * failure there leaves the result alone. Both runners append to one shared list, which shows who
 * has ended so far.
 */
#include "async/delay.h"
#include "async/race.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<QString> runner(platform::Clock& clock, QString name, std::chrono::milliseconds takes, bool fails,
                            std::shared_ptr<QStringList> finished) {
    co_await platform::delay(clock, takes);
    // Recorded before the throw, so a failing runner counts as finished too.
    finished->append(name);
    if (fails)
        throw std::runtime_error(name.toStdString());
    co_return name;
}

struct RaceCase {
    std::string name;
    std::chrono::milliseconds firstTakes;
    std::chrono::milliseconds secondTakes;
    bool winnerFails;
    QString winner;
};

class RaceTest : public testing::TestWithParam<RaceCase> {};

TEST_P(RaceTest, theFirstToEndWinsAndTheOtherRunsOnSafely) {
    const RaceCase& c = GetParam();
    testsupport::FakeClock clock;
    const auto finished = std::make_shared<QStringList>();
    const bool firstFails = c.winnerFails && c.winner == QStringLiteral("first");
    const bool secondFails = c.winnerFails && c.winner == QStringLiteral("second");
    const auto probe = testsupport::probe(
        platform::race(runner(clock, QStringLiteral("first"), c.firstTakes, firstFails, finished),
                       runner(clock, QStringLiteral("second"), c.secondTakes, secondFails, finished)));

    // Moves exactly to the earlier end. With 2s and 1s that is 1s: the second runner has ended,
    // the first still sleeps, and the list holds one name.
    clock.advance(std::min(c.firstTakes, c.secondTakes));
    ASSERT_TRUE(probe->done);
    if (c.winnerFails) {
        try {
            std::rethrow_exception(probe->exception);
        } catch (const std::runtime_error& error) {
            // The message is the runner's name, so it tells which of the two threw; the exception
            // type alone would not.
            EXPECT_EQ(QString::fromUtf8(error.what()), c.winner);
        }
    } else {
        EXPECT_EQ(probe->value, c.winner);
    }
    EXPECT_EQ(*finished, QStringList{c.winner});

    clock.advance(1min);
    EXPECT_EQ(finished->size(), 2) << "the loser must run to its end";
}

INSTANTIATE_TEST_SUITE_P(Cases, RaceTest,
                         testing::Values(RaceCase{"firstWins", 1s, 2s, false, QStringLiteral("first")},
                                         RaceCase{"secondWins", 2s, 1s, false, QStringLiteral("second")},
                                         RaceCase{"aFailingWinnerFailsTheRace", 2s, 1s, true,
                                                  QStringLiteral("second")}),
                         [](const testing::TestParamInfo<RaceCase>& param) { return param.param.name; });

TEST(Race, aLoserThatFailsLaterIsDropped) {
    testsupport::FakeClock clock;
    const auto finished = std::make_shared<QStringList>();
    const auto probe =
        testsupport::probe(platform::race(runner(clock, QStringLiteral("winner"), 1s, false, finished),
                                          runner(clock, QStringLiteral("loser"), 2s, true, finished)));
    // One step passes both ends, the winner's at 1s and the loser's throw at 2s, so the result is
    // read after the late failure.
    clock.advance(2s);
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->value, QStringLiteral("winner"));
    EXPECT_FALSE(probe->exception);
}

} // namespace
