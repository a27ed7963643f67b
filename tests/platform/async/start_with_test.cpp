/*
 * Checks that startWith gives each listener the first value ahead of anything from the source, and
 * that the source's end still follows it.
 */
#include "async/behavior_subject.h"
#include "async/start_with.h"

#include <gtest/gtest.h>

TEST(StartWith, everyListenerGetsTheFirstValueThenTheSource) {
    platform::BehaviorSubject<int> source;
    const platform::Stream<int> stream = platform::startWith(0, source.stream());

    std::vector<int> a, b;
    const platform::Subscription subA = stream.listen([&](int v) { a.push_back(v); });
    source.add(1);
    // This listener joins after 1 was sent, so it gets 0 from startWith, 1 as the replay and 2
    // live, while the earlier listener sees no second 0.
    const platform::Subscription subB = stream.listen([&](int v) { b.push_back(v); });
    source.add(2);

    EXPECT_EQ(a, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b, (std::vector<int>{0, 1, 2})) << "the first value, then the source's replay";
}

TEST(StartWith, theEndOfAnEmptySourceFollowsTheFirstValue) {
    QStringList events;
    const platform::Subscription subscription = platform::startWith(7, platform::Stream<int>())
                                                    .listen([&](int v) { events << QString::number(v); }, {},
                                                            [&] { events << QStringLiteral("done"); });
    EXPECT_EQ(events, (QStringList{QStringLiteral("7"), QStringLiteral("done")}));
}
