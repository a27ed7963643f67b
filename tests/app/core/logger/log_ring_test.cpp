/*
 * Exercises the bounded in-memory record list: what it drops when full or shrunk, how its capacity
 * is clamped and how a view is filtered. Records are built directly with hand-set sequence
 * numbers, so no logger or clock is involved, and those numbers then tell which records survived
 * and in what order. The change counter is checked beside the length because it follows changes,
 * not reads.
 */
#include "core/logger/log_ring.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

LogRecord recordOf(const LoggingLevel& level, const QString& logger, const QString& message, qint64 sequence = 0) {
    return {level, message, logger, LogInstant{}, sequence, std::nullopt, std::nullopt};
}

TEST(LogRingTest, AddingPastCapacityDropsTheOldest) {
    LogRing ring;
    for (int i = 0; i < 1001; ++i)
        ring.add(recordOf(LoggingLevel::info, QStringLiteral("app.A"), QString::number(i), i));
    EXPECT_EQ(ring.length(), 1000);
    // Record 1001 pushes out the one with sequence 0, leaving 1 to 1000. The counter rises once
    // per add, even when that add also drops a record.
    EXPECT_EQ(ring.changeCount(), 1001);
    const QList<LogRecord> all = ring.view(std::nullopt, LoggingLevel::all);
    EXPECT_EQ(all.first().sequenceNumber, 1);
    EXPECT_EQ(all.last().sequenceNumber, 1000);
}

TEST(LogRingTest, LoweringCapacityDropsOldestAtOnce) {
    LogRing ring(5000);
    for (int i = 0; i < 5000; ++i)
        ring.add(recordOf(LoggingLevel::info, QStringLiteral("app.A"), QString(), i));
    const qint64 before = ring.changeCount();
    ring.setCapacity(1000);
    EXPECT_EQ(ring.length(), 1000);
    // Shrinking drops 4000 records, sequences 0 to 3999, yet counts as a single change; the clear
    // below adds one more.
    EXPECT_EQ(ring.changeCount(), before + 1);
    EXPECT_EQ(ring.view(std::nullopt, LoggingLevel::all).first().sequenceNumber, 4000);
    ring.clear();
    EXPECT_EQ(ring.length(), 0);
    EXPECT_EQ(ring.changeCount(), before + 2);
}

TEST(LogRingTest, CapacityStaysWithinOneAndFiveThousand) {
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {5000, 5000}, {5001, 5000}, {INT_MAX, 5000}};
    for (const auto& [asked, kept] : cases) {
        LogRing ring;
        ring.setCapacity(asked);
        EXPECT_EQ(ring.capacity(), kept) << asked;
        // The constructor and setCapacity must clamp alike.
        EXPECT_EQ(LogRing(asked).capacity(), kept) << asked;
    }
}

TEST(LogRingTest, ViewFiltersByLevelCategoryAndText) {
    LogRing ring;
    ring.add(recordOf(LoggingLevel::fine, QStringLiteral("boot.bootstrap"), QStringLiteral("step directories"), 0));
    ring.add(recordOf(LoggingLevel::warning, QStringLiteral("infra.Http"), QStringLiteral("retry Step"), 1));
    ring.add(recordOf(LoggingLevel::severe, QStringLiteral("core.service"), QStringLiteral("step failed"), 2));
    ring.add(recordOf(LoggingLevel::info, QStringLiteral("app.Home"), QStringLiteral("shown"), 3));

    struct Case {
        std::optional<LogCategory> category;
        LoggingLevel minLevel;
        QString text;
        QList<qint64> sequences;
    };
    // The filters combine: boot at info or above is empty because the one boot record is fine. The
    // app category also takes in the infra logger, hence 1 and 3.
    const std::vector<Case> cases{
        {std::nullopt, LoggingLevel::all, {}, {0, 1, 2, 3}},
        {std::nullopt, LoggingLevel::warning, {}, {1, 2}},
        {LogCategory::app, LoggingLevel::all, {}, {1, 3}},
        {LogCategory::boot, LoggingLevel::info, {}, {}},
        {std::nullopt, LoggingLevel::all, QStringLiteral("step"), {0, 2}}, // case-sensitive
        {std::nullopt, LoggingLevel::all, QStringLiteral("Http"), {}},     // the logger name is not searched
        {LogCategory::core, LoggingLevel::severe, QStringLiteral("fail"), {2}},
    };
    for (const Case& c : cases) {
        QList<qint64> sequences;
        for (const LogRecord& record : ring.view(c.category, c.minLevel, c.text))
            sequences.append(record.sequenceNumber);
        EXPECT_EQ(sequences, c.sequences) << c.minLevel.name.toStdString() << " " << c.text.toStdString();
    }
    // Reading views leaves the counter at the four adds.
    EXPECT_EQ(ring.changeCount(), 4);
}

} // namespace
