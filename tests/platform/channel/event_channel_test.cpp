/*
 * Checks event channels between a host end and an app end joined by an in-process messenger pair.
 * Listening on the app side reaches the host's stream handler, which gets the arguments and a
 * sink, and what is put into the sink travels back as events, errors or an end. Delivery needs the
 * event loop, so the tests wait for an effect on the other side before going on, and drain the
 * loop to show that something did not arrive.
 */
#include "channel/event_channel.h"
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace platform;
using channel_test::drainEvents;
using channel_test::waitUntil;

namespace {

const QString kEventChannel = QStringLiteral("com.korvane.app/test-status");

// What one listener received.
struct Received {
    QList<EncodableValue> events;
    QList<MethodError> errors;
    int done = 0;

    // The callbacks point at this object, so it must not move and has to outlive the subscription.
    // The tests declare it first for that reason.
    Observer<EncodableValue> observer() {
        return {[this](const EncodableValue& event) { events << event; },
                [this](const Error& error) {
                    // An error that holds no MethodError is recorded under a code of its own, so
                    // it shows up as a mismatch and keeps its message.
                    errors << methodErrorOf(error).value_or(MethodError{"NOT_A_METHOD_ERROR", error.message(), {}});
                },
                [this] { ++done; }};
    }
};

} // namespace

class EventChannelTest : public testing::Test {
protected:
    // A host that records every listen and cancel and keeps the sinks it was given.
    void serveRecording() {
        host.setStreamHandler(
            [this](const EncodableValue& arguments, EventSink sink) -> std::optional<MethodError> {
                // Both lists grow together, so sinks[n] belongs to the listen whose arguments are
                // listens[n].
                listens << arguments;
                sinks.push_back(sink);
                return std::nullopt;
            },
            [this](const EncodableValue& arguments) -> std::optional<MethodError> {
                cancels << arguments;
                return std::nullopt;
            });
    }

    // Must stay ahead of the two channels: members are initialized in order of declaration, and
    // both channels are built from its ends.
    InProcessMessengerPair pair;
    EventChannel host{pair.hostEnd(), kEventChannel};
    EventChannel app{pair.appEnd(), kEventChannel};
    QList<EncodableValue> listens;
    QList<EncodableValue> cancels;
    std::vector<EventSink> sinks;
};

TEST_F(EventChannelTest, deliversEventsAndErrorsInOrderUntilTheEnd) {
    host.setStreamHandler([&](const EncodableValue& arguments, EventSink sink) -> std::optional<MethodError> {
        listens << arguments;
        // Sent before the handler has returned, so before the listen has been accepted; the event
        // must reach the listener all the same.
        sink.success(EncodableMap{{"status", "disconnected"}}); // the current state, right on listen
        sinks.push_back(sink);
        return std::nullopt;
    });
    Received received;
    const EncodableValue arguments = EncodableMap{{"client", "app"}};
    Subscription subscription = app.receiveBroadcastStream(arguments).listen(received.observer());
    ASSERT_TRUE(waitUntil([&] { return received.events.size() == 1; }));
    EXPECT_EQ(listens, QList<EncodableValue>{arguments});

    EventSink& sink = sinks.front();
    // The sink is copied into the thread. Joining before the next send puts the worker's event
    // ahead of the error and the 3, which makes the order checked below definite.
    std::thread worker([sink] { sink.success("from a worker"); });
    worker.join();
    sink.error("MACOS_VPN", "tunnel failed", EncodableList{7});
    sink.success(3);
    sink.endOfStream();
    sink.success("after the end");
    ASSERT_TRUE(waitUntil([&] { return received.done == 1; }));
    // The end has arrived by now. Draining gives the event sent after it time to arrive too, so
    // its absence from the list means something.
    drainEvents();

    EXPECT_EQ(received.events, (QList<EncodableValue>{EncodableMap{{"status", "disconnected"}}, "from a worker", 3}));
    EXPECT_EQ(received.errors, (QList<MethodError>{{"MACOS_VPN", "tunnel failed", EncodableList{7}}}));
    EXPECT_EQ(received.done, 1);
    EXPECT_FALSE(sink.isActive());
}

TEST_F(EventChannelTest, cancellingReachesTheHostAndSilencesTheSink) {
    serveRecording();
    Received received;
    Subscription subscription = app.receiveBroadcastStream("args").listen(received.observer());
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 1; }));
    subscription.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancels.size() == 1; }));
    // A cancel from the app carries the arguments of the listen it ends.
    EXPECT_EQ(cancels.front(), EncodableValue("args"));
    EXPECT_FALSE(sinks.front().isActive());
    sinks.front().success("late");
    drainEvents();
    EXPECT_TRUE(received.events.isEmpty());
    EXPECT_EQ(received.done, 0) << "a cancelled stream does not report an end";
}

TEST_F(EventChannelTest, aSecondListenerReplacesTheFirst) {
    serveRecording();
    Received first;
    Received second;
    Subscription firstSubscription = app.receiveBroadcastStream("one").listen(first.observer());
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 1; }));
    Subscription secondSubscription = app.receiveBroadcastStream("two").listen(second.observer());
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 2; }));

    // The null argument marks a cancel made by the host end itself when the second listen came in.
    // The cancel sent by the app at the end of this test carries "two" instead.
    EXPECT_EQ(cancels, QList<EncodableValue>{EncodableValue()}) << "the host cancels the old listening first";
    EXPECT_FALSE(sinks[0].isActive());
    // Goes out ahead of "new", so if the old sink still worked, "old" would be the second
    // listener's front event or show up in the first one.
    sinks[0].success("old");
    sinks[1].success("new");
    ASSERT_TRUE(waitUntil([&] { return second.events.size() == 1; }));
    EXPECT_EQ(second.events.front(), EncodableValue("new"));

    // The replaced subscription going away must not take the new listening with it.
    firstSubscription.cancel();
    sinks[1].success("still here");
    ASSERT_TRUE(waitUntil([&] { return second.events.size() == 2; }));
    drainEvents();
    EXPECT_TRUE(first.events.isEmpty());
    // Still the one from the replacement: cancelling the old subscription added none.
    EXPECT_EQ(cancels.size(), 1);

    secondSubscription.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancels.size() == 2; }));
    EXPECT_EQ(cancels.back(), EncodableValue("two"));
}

TEST_F(EventChannelTest, aRefusedListenIsAStreamError) {
    // A returned error keeps its own code, a throw becomes kHandlerFailedCode, and a host without
    // a handler gives kNotImplementedCode.
    const struct {
        const char* name;
        EventChannel::OnListen onListen;
        QString code;
    } cases[] = {
        {"refuses",
         [](const EncodableValue&, EventSink) -> std::optional<MethodError> {
             return MethodError{"MACOS_VPN", "refused", {}};
         },
         "MACOS_VPN"},
        {"throws",
         [](const EncodableValue&, EventSink) -> std::optional<MethodError> { throw std::runtime_error("boom"); },
         kHandlerFailedCode},
        {"noHandler", {}, kNotImplementedCode},
    };
    for (const auto& c : cases) {
        std::optional<EventSink> given;
        EventChannel::OnListen onListen;
        // Wrapped just when there is a handler. A wrapper around an empty one would be registered
        // as a real handler and throw when called, turning "noHandler" into the "throws" case.
        if (c.onListen)
            onListen = [&, inner = c.onListen](const EncodableValue& arguments, EventSink sink) {
                // Keeps a copy beyond the handler's return, to check that a failed listen leaves
                // its sink inactive.
                given = sink;
                return inner(arguments, sink);
            };
        host.setStreamHandler(onListen);
        Received received;
        Subscription subscription = app.receiveBroadcastStream().listen(received.observer());
        ASSERT_TRUE(waitUntil([&] { return !received.errors.isEmpty(); })) << c.name;
        EXPECT_EQ(received.errors.front().code, c.code) << c.name;
        // Empty for "noHandler", where no sink was handed out.
        if (given) {
            EXPECT_FALSE(given->isActive()) << c.name;
        }
    }
}

TEST_F(EventChannelTest, cancelWithoutAListeningIsAnErrorAndOtherMethodsAreNotImplemented) {
    serveRecording();
    // A method channel of the same name can send what a subscription would not: a cancel with
    // nothing listening, and a method that event channels do not know.
    MethodChannel raw(pair.appEnd(), kEventChannel);
    std::optional<MethodResult> cancel;
    std::optional<MethodResult> other;
    raw.invokeMethod(QStringLiteral("cancel"), {}, [&](MethodResult r) { cancel = r; });
    raw.invokeMethod(QStringLiteral("pause"), {}, [&](MethodResult r) { other = r; });
    ASSERT_TRUE(waitUntil([&] { return cancel && other; }));
    EXPECT_EQ(*cancel, MethodResult(MethodError{"error", "No active stream to cancel", {}}));
    EXPECT_EQ(*other, MethodResult(NotImplemented{}));
    // The cancel is turned down before it gets to the handler, so the host's own code does not see
    // it.
    EXPECT_TRUE(cancels.isEmpty());
}

// Listeners that start over from inside their own delivery: after an event (cancel, then listen) and after the
// end (listen again, as a resubscribing stream does).
TEST_F(EventChannelTest, aListenerMayStartOverFromInsideItsDelivery) {
    serveRecording();
    Received again;
    // Optional, so that the callback can capture them by reference before they hold a
    // subscription, and can end one and create the other itself.
    std::optional<Subscription> first;
    std::optional<Subscription> second;
    Received received;
    first.emplace(app.receiveBroadcastStream("one").listen(Observer<EncodableValue>{
        [&](const EncodableValue& event) {
            received.events << event;
            // Destroys the subscription whose callback is running at this moment, so delivery must
            // not depend on the listener still being there afterwards.
            first.reset();
            second.emplace(app.receiveBroadcastStream("two").listen(again.observer()));
        },
        {}, {}}));
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 1; }));
    sinks[0].success(1);
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 2; }));
    // The argument is "one" and not null, so this cancel came from the app ahead of the new
    // listen, and the host had nothing left to replace.
    EXPECT_EQ(cancels, QList<EncodableValue>{"one"});
    EXPECT_EQ(listens, (QList<EncodableValue>{"one", "two"}));

    sinks[1].success(2);
    sinks[1].endOfStream();
    ASSERT_TRUE(waitUntil([&] { return again.done == 1; }));
    EXPECT_EQ(received.events, QList<EncodableValue>{1});
    EXPECT_EQ(again.events, QList<EncodableValue>{2});

    Received third;
    std::optional<Subscription> reopened;
    // Listens to "four" while the end of "three" is still being delivered. The old listening must
    // count as closed by then, or the new one would be taken for a replacement and add a cancel.
    Subscription ending = app.receiveBroadcastStream("three").listen(Observer<EncodableValue>{
        {}, {}, [&] { reopened.emplace(app.receiveBroadcastStream("four").listen(third.observer())); }});
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 3; }));
    sinks[2].endOfStream();
    ASSERT_TRUE(waitUntil([&] { return sinks.size() == 4; }));
    sinks[3].success(4);
    ASSERT_TRUE(waitUntil([&] { return third.events.size() == 1; }));
    EXPECT_EQ(third.events.front(), EncodableValue(4));
    EXPECT_EQ(cancels, QList<EncodableValue>{"one"}) << "an ended listening is not cancelled";
}
