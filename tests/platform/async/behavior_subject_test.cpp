/*
 * Tests a subject that keeps its latest value, hands it to new listeners as they join, and sends
 * later values and errors to the current ones. Delivery happens inside add() and listen(), so the
 * results are checked without an event loop. Most of the difficulty lies in callbacks that change
 * the subject while it is delivering: they cancel, add, listen or destroy it.
 */
#include "async/behavior_subject.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::BehaviorSubject;
using platform::Error;
using platform::Subscription;

namespace {
using Seen = std::vector<int>;
}

TEST(BehaviorSubject, replaysTheLatestValueToEachNewListener) {
    BehaviorSubject<int> subject;
    Seen early;
    const Subscription first = subject.stream().listen([&](int v) { early.push_back(v); });
    EXPECT_TRUE(early.empty()) << "nothing to replay before the first value";

    subject.add(1);
    subject.add(2);
    Seen late;
    // The value 2 is replayed during this call; 1 has already been replaced and is lost to the new
    // listener.
    const Subscription second = subject.stream().listen([&](int v) { late.push_back(v); });
    subject.add(3);

    EXPECT_EQ(early, (Seen{1, 2, 3}));
    EXPECT_EQ(late, (Seen{2, 3}));
    EXPECT_EQ(subject.value(), 3);
}

TEST(BehaviorSubject, startsWithAnInitialValue) {
    BehaviorSubject<int> subject(5);
    Seen seen;
    const Subscription subscription = subject.stream().listen([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, Seen{5});
}

TEST(BehaviorSubject, errorsReachCurrentListenersButAreNotReplayed) {
    BehaviorSubject<int> subject(1);
    QStringList errors;
    const Subscription current = subject.stream().listen([](int) {}, [&](const Error& e) { errors << e.message(); });
    subject.addError(Error::of(std::runtime_error("lost")));

    // Joins after the error: it gets the value 1, which the error has not replaced, and hears
    // nothing of the error.
    Seen late;
    bool lateError = false;
    const Subscription subscription =
        subject.stream().listen([&](int v) { late.push_back(v); }, [&](const Error&) { lateError = true; });
    EXPECT_EQ(errors, QStringList{QStringLiteral("lost")});
    EXPECT_EQ(late, Seen{1});
    EXPECT_FALSE(lateError);
}

TEST(BehaviorSubject, cancellingDuringDeliveryStopsThatListenerAtOnce) {
    BehaviorSubject<int> subject;
    Seen a, b, c;
    // Declared before any callback exists, since the first callback refers to subC, which is
    // assigned later.
    Subscription subA, subB, subC;
    subA = subject.stream().listen([&](int v) {
        a.push_back(v);
        // The callback goes on running after cancelling itself, so its captures must stay alive
        // until it returns.
        subA.cancel(); // itself
        subC.cancel(); // a listener not reached yet
    });
    subB = subject.stream().listen([&](int v) { b.push_back(v); });
    subC = subject.stream().listen([&](int v) { c.push_back(v); });

    subject.add(1);
    subject.add(2);
    EXPECT_EQ(a, Seen{1});
    EXPECT_EQ(b, (Seen{1, 2}));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(subject.listenerCount(), 1);
}

TEST(BehaviorSubject, valuesAddedDuringDeliveryArriveInOrderForEveryone) {
    BehaviorSubject<int> subject;
    Seen a, b;
    // The inner add() runs before the second listener has seen 1. The value 2 has to wait until 1
    // has reached both, or b would become 2, 1.
    const Subscription subA = subject.stream().listen([&](int v) {
        a.push_back(v);
        if (v == 1)
            subject.add(2);
    });
    const Subscription subB = subject.stream().listen([&](int v) { b.push_back(v); });

    subject.add(1);
    EXPECT_EQ(a, (Seen{1, 2}));
    EXPECT_EQ(b, (Seen{1, 2})) << "a listener after the adding one must not see 2 before 1";
    EXPECT_EQ(subject.value(), 2);
}

TEST(BehaviorSubject, aListenerAddedDuringDeliveryGetsEachValueOnce) {
    BehaviorSubject<int> subject;
    Seen joined;
    Subscription late;
    // The new listener could get 1 by replay and again from the delivery in progress; it must come
    // once.
    const Subscription first = subject.stream().listen([&](int v) {
        if (v == 1)
            late = subject.stream().listen([&](int w) { joined.push_back(w); });
    });
    subject.add(1);
    subject.add(2);
    EXPECT_EQ(joined, (Seen{1, 2}));
}

TEST(BehaviorSubject, outlivedOrDestroyedDuringDeliveryStaysSafe) {
    auto subject = std::make_unique<BehaviorSubject<int>>();
    // Taken before the subject dies; the stream object stays usable without it.
    const platform::Stream<int> stream = subject->stream();
    Seen seen;
    Subscription survivor = stream.listen([&](int v) {
        seen.push_back(v);
        // Destroys the subject inside its own add(), which must not touch its members once this
        // callback returns.
        subject.reset();
    });
    subject->add(1);
    EXPECT_FALSE(subject);
    EXPECT_EQ(seen, Seen{1});

    survivor.cancel(); // the subject is gone
    bool called = false;
    // Listening is still allowed, but the last value 1 went with the subject, so nothing is
    // replayed.
    const Subscription afterwards = stream.listen([&](int) { called = true; });
    EXPECT_FALSE(called);
}
