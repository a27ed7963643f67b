/*
 * Runs method calls from an app channel to a host channel over an in-process messenger pair and
 * checks the result that comes back. A table of handlers is run through both forms of
 * invokeMethod, the awaited one and the one with a callback, so both must agree on each outcome.
 * Further tests cover a missing or removed handler, a reply that is held back, bytes that do not
 * decode, and a messenger that answers before send returns. Results arrive through the event loop,
 * so a test has to wait before it reads them.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel_test_support.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

using namespace platform;
using channel_test::drainEvents;
using channel_test::waitUntil;

namespace {

// Both ends must use the same name, as the messenger finds the handler by it.
const QString kMethodChannel = QStringLiteral("com.korvane.app/test");
const EncodableValue kArguments = EncodableMap{{"a", 1}};

// Answers inside send itself, which the awaiting form must survive.
class SynchronousMessenger final : public BinaryMessenger {
public:
    // The channel name and the message are ignored: whatever is sent gets a success envelope
    // holding "sync", and the reply has run by the time send returns.
    void send(const QString&, const QByteArray&, Reply reply) override {
        if (reply)
            reply(StandardMethodCodec::encodeSuccessEnvelope("sync"));
    }
    void setMessageHandler(const QString&, Handler) override {}
};

} // namespace

// One handler and the single result the caller must see for it. The name becomes part of the
// test's name.
struct HandlerCase {
    const char* name;
    MethodChannel::Handler handler;
    MethodResult expected;
};

// Joins two channels of the same name through one messenger pair, with the handler on the host
// side and the call on the app side.
class MethodChannelAnswers : public testing::TestWithParam<HandlerCase> {
protected:
    // Must stay the first member: members are initialised in order of declaration, and both
    // channels are built from its ends.
    InProcessMessengerPair pair;
    MethodChannel host{pair.hostEnd(), kMethodChannel};
    MethodChannel app{pair.appEnd(), kMethodChannel};
};

TEST_P(MethodChannelAnswers, awaitedCallGetsTheOneAnswer) {
    host.setMethodCallHandler(GetParam().handler);
    // Shared with the continuation, so that a result arriving after a failed wait has ended the
    // test does not write to a dead local variable.
    auto result = std::make_shared<std::optional<MethodResult>>();
    auto task =
        app.invokeMethod(QStringLiteral("ping"), kArguments).then([result](MethodResult r) { *result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, GetParam().expected) << debugText(**result).toStdString();
}

TEST_P(MethodChannelAnswers, callbackRunsOnceOnTheGuiThread) {
    host.setMethodCallHandler(GetParam().handler);
    auto calls = std::make_shared<std::vector<MethodResult>>();
    bool onGuiThread = true;
    // The thread flag is combined with its old value, so one call on a wrong thread keeps it false
    // even if a later call is on the right one.
    app.invokeMethod(QStringLiteral("ping"), kArguments, [calls, &onGuiThread](MethodResult r) {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        calls->push_back(std::move(r));
    });
    ASSERT_TRUE(waitUntil([&] { return !calls->empty(); }));
    // The wait stops at the first call, so the queue is emptied before counting; otherwise a
    // second answer still under way would be missed.
    drainEvents();
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ(calls->front(), GetParam().expected);
    EXPECT_TRUE(onGuiThread);
}

// The function at the end supplies the test name suffixes, which GoogleTest requires to be unique
// and made of letters, digits and underscores. A handler that drops its reply gives
// NotImplemented, the same result as having no handler at all.
INSTANTIATE_TEST_SUITE_P(
    Handlers, MethodChannelAnswers,
    testing::Values(HandlerCase{"success",
                                [](const MethodCall&, MethodResultReply reply) {
                                    reply.success(EncodableMap{{"s", "on"}});
                                },
                                EncodableValue(EncodableMap{{"s", "on"}})},
                    HandlerCase{"emptySuccess", [](const MethodCall&, MethodResultReply reply) { reply.success(); },
                                EncodableValue()},
                    HandlerCase{"error",
                                [](const MethodCall&, MethodResultReply reply) {
                                    reply.error("MACOS_VPN", "Missing VPN configuration.", EncodableList{1});
                                },
                                MethodError{"MACOS_VPN", "Missing VPN configuration.", EncodableList{1}}},
                    HandlerCase{"notImplemented",
                                [](const MethodCall&, MethodResultReply reply) { reply.notImplemented(); },
                                NotImplemented{}},
                    HandlerCase{"droppedUnanswered", [](const MethodCall&, MethodResultReply) {}, NotImplemented{}},
                    HandlerCase{"answersTwice",
                                [](const MethodCall&, MethodResultReply reply) {
                                    // The first answer wins even when the second is of another
                                    // kind: the caller sees 1 and the error is discarded.
                                    reply.success(1);
                                    reply.error("E", "second answer");
                                },
                                EncodableValue(1)},
                    HandlerCase{"copiesAnswerOnce",
                                [](const MethodCall&, MethodResultReply reply) {
                                    // Copies share the state that says whether an answer was
                                    // given, so "copy" arrives and "original" is ignored.
                                    const MethodResultReply copy = reply;
                                    copy.success("copy");
                                    reply.success("original");
                                },
                                EncodableValue("copy")},
                    HandlerCase{"throws",
                                [](const MethodCall&, MethodResultReply) { throw std::runtime_error("boom"); },
                                MethodError{kHandlerFailedCode, "boom", {}}},
                    HandlerCase{"throwsAfterAnswering",
                                [](const MethodCall&, MethodResultReply reply) {
                                    reply.success(2);
                                    // An int is not a std::exception, so this also covers handlers
                                    // that throw other types. The answer already given must stand
                                    // and not be replaced by a failure.
                                    throw 42;
                                },
                                EncodableValue(2)},
                    HandlerCase{"answersLater",
                                [](const MethodCall&, MethodResultReply reply) {
                                    // The handler has returned by the time the timer fires. The
                                    // copy captured by the timer's function keeps the reply open;
                                    // without it this would be the dropped case.
                                    QTimer::singleShot(0, [reply] { reply.success("later"); });
                                },
                                EncodableValue("later")},
                    HandlerCase{"answersFromAWorkerThread",
                                [](const MethodCall&, MethodResultReply reply) {
                                    // The answer is given off the GUI thread, yet the callback
                                    // test still expects its own function to run on the GUI
                                    // thread.
                                    std::thread worker([reply] { reply.success("worker"); });
                                    worker.join();
                                },
                                EncodableValue("worker")},
                    HandlerCase{"seesTheCall",
                                [](const MethodCall& call, MethodResultReply reply) {
                                    reply.success(EncodableList{call.method, call.arguments});
                                },
                                EncodableValue(EncodableList{"ping", kArguments})}),
    [](const testing::TestParamInfo<HandlerCase>& param) { return std::string(param.param.name); });

class MethodChannelTest : public testing::Test {
protected:
    // Makes one call over a channel object that lives only for that statement and waits for the
    // result. If no answer comes, the expectation fails and a TIMEOUT error is returned, so the
    // caller never reads an empty optional.
    MethodResult call(BinaryMessenger& messenger, const QString& method = QStringLiteral("ping")) {
        auto result = std::make_shared<std::optional<MethodResult>>();
        MethodChannel(messenger, kMethodChannel).invokeMethod(method, {}, [result](MethodResult r) { *result = r; });
        EXPECT_TRUE(waitUntil([&] { return result->has_value(); }));
        return result->value_or(MethodError{"TIMEOUT", "no answer", {}});
    }

    InProcessMessengerPair pair;
};

TEST_F(MethodChannelTest, withoutAHandlerTheCallIsNotImplemented) {
    EXPECT_EQ(call(pair.appEnd()), MethodResult(NotImplemented{}));
    MethodChannel host(pair.hostEnd(), kMethodChannel);
    host.setMethodCallHandler([](const MethodCall&, MethodResultReply reply) { reply.success(); });
    EXPECT_EQ(call(pair.appEnd()), MethodResult(EncodableValue()));
    // Setting an empty handler removes the former one, so the same call goes from a null success
    // back to NotImplemented.
    host.setMethodCallHandler({});
    EXPECT_EQ(call(pair.appEnd()), MethodResult(NotImplemented{}));
}

TEST_F(MethodChannelTest, aHeldReplyAnswersWheneverTheHandlerIsReady) {
    std::optional<MethodResultReply> held;
    // The channel object is only a handle: the handler stays with the messenger.
    MethodChannel(pair.hostEnd(), kMethodChannel).setMethodCallHandler([&](const MethodCall&, MethodResultReply reply) {
        // Copying the reply out keeps it open after the handler returns; if no copy remained, the
        // caller would get NotImplemented at once.
        held = reply;
    });
    auto result = std::make_shared<std::optional<MethodResult>>();
    MethodChannel(pair.appEnd(), kMethodChannel).invokeMethod(QStringLiteral("start"), {}, [result](MethodResult r) {
        *result = r;
    });
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
    // Gives a premature answer time to show up before the check that there is none.
    drainEvents();
    EXPECT_FALSE(result->has_value());
    held->success("connected");
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, MethodResult(EncodableValue("connected")));
    EXPECT_TRUE(held->isAnswered());
}

TEST_F(MethodChannelTest, undecodableBytesAreAnErrorOnBothSides) {
    bool handlerRan = false;
    MethodChannel(pair.hostEnd(), kMethodChannel).setMethodCallHandler([&](const MethodCall&, MethodResultReply reply) {
        handlerRan = true;
        reply.success();
    });
    std::optional<QByteArray> rawReply;
    bool replied = false;
    // Goes past the method codec on purpose. The byte 07 starts a string and ff announces a
    // four-byte size that is not there, so decoding the call must fail before the handler is
    // reached, and the sender still gets an error envelope.
    pair.appEnd().send(kMethodChannel, QByteArray::fromHex("07ff"), [&](std::optional<QByteArray> bytes) {
        rawReply = bytes;
        replied = true;
    });
    ASSERT_TRUE(waitUntil([&] { return replied; }));
    EXPECT_FALSE(handlerRan);
    ASSERT_TRUE(rawReply.has_value());
    const auto envelope = StandardMethodCodec::decodeEnvelope(*rawReply);
    ASSERT_TRUE(envelope.has_value());
    ASSERT_TRUE(std::holds_alternative<MethodError>(*envelope));
    EXPECT_EQ(std::get<MethodError>(*envelope).code, QString::fromLatin1(kMalformedMessageCode));

    // Takes the place of the method handler on this channel with one that replies in raw bytes. In
    // 00 05 the first byte marks a success and the second is no known type, which is why the
    // caller's error names byte 1.
    pair.hostEnd().setMessageHandler(
        kMethodChannel, [](const QByteArray&, BinaryMessenger::Reply reply) { reply(QByteArray::fromHex("0005")); });
    const MethodResult result = call(pair.appEnd());
    ASSERT_TRUE(std::holds_alternative<MethodError>(result));
    EXPECT_EQ(std::get<MethodError>(result).code, QString::fromLatin1(kMalformedMessageCode));
    EXPECT_EQ(std::get<MethodError>(result).message, QStringLiteral("unknown type byte at byte 1"));
}

TEST_F(MethodChannelTest, awaitingSurvivesAMessengerThatAnswersAtOnce) {
    SynchronousMessenger messenger;
    auto result = std::make_shared<std::optional<MethodResult>>();
    // The result is there before invokeMethod returns, so the continuation is attached to a call
    // that has already been answered. It must still run.
    auto task =
        MethodChannel(messenger, kMethodChannel).invokeMethod(QStringLiteral("ping")).then([result](MethodResult r) {
            *result = std::move(r);
        });
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, MethodResult(EncodableValue("sync")));
}
