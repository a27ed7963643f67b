/*
 * Checks a pair of connected messengers that carry bytes between a host end and an app end. A
 * handler set on one end receives what the other end sends under the same channel name, and its
 * reply travels back to the sender's callback. Delivery goes through the event queue, so each test
 * sends first and then runs the event loop until the answer has arrived.
 */
#include "channel/in_process_messenger.h"

#include "wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

TEST(InProcessMessenger, deliversToThePeerAndRepliesLater) {
    platform::InProcessMessengerPair pair;
    pair.hostEnd().setMessageHandler(QStringLiteral("echo"),
                                     [](const QByteArray& message, auto reply) { reply(message + "!"); });
    std::optional<QByteArray> answer;
    bool answered = false;
    pair.appEnd().send(QStringLiteral("echo"), "hi", [&](std::optional<QByteArray> response) {
        answer = response;
        answered = true;
    });
    EXPECT_FALSE(answered) << "delivery is queued, never synchronous";
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, QByteArray("hi!"));

    answered = false;
    // No handler is set for this name, so the callback must get an empty optional. The variable
    // still holds "hi!" from the first send, so the last check also proves that it was
    // overwritten.
    pair.appEnd().send(QStringLiteral("nobody"), "x", [&](std::optional<QByteArray> response) {
        answer = response;
        answered = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    EXPECT_FALSE(answer.has_value());
}

namespace {

// Sends one message on "ch" whose handler is given, and collects every answer that comes back.
QList<std::optional<QByteArray>> answersTo(const platform::BinaryMessenger::Handler& handler) {
    platform::InProcessMessengerPair pair;
    pair.hostEnd().setMessageHandler(QStringLiteral("ch"), handler);
    QList<std::optional<QByteArray>> answers;
    pair.appEnd().send(QStringLiteral("ch"), "m", [&](std::optional<QByteArray> response) { answers << response; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
    // The wait ends at the first answer. These further rounds give a second, unwanted one the
    // chance to arrive and be counted.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    return answers;
}

} // namespace

TEST(InProcessMessenger, aReplyAnswersExactlyOnce) {
    using Reply = platform::BinaryMessenger::Reply;
    const struct {
        const char* name;
        platform::BinaryMessenger::Handler handler;
        std::optional<QByteArray> answer;
    } cases[] = {
        {"answers twice",
         [](const QByteArray&, Reply reply) {
             reply(QByteArray("first"));
             reply(QByteArray("second"));
         },
         QByteArray("first")},
        {"answers through copies",
         [](const QByteArray&, Reply reply) {
             Reply copy = reply;
             copy(QByteArray("copy"));
             reply(QByteArray("original"));
         },
         QByteArray("copy")},
        {"drops the reply", [](const QByteArray&, Reply) {}, std::nullopt},
        {"answers from a worker thread",
         [](const QByteArray&, Reply reply) {
             // The join keeps the handler from returning before the reply has been called on the
             // other thread.
             std::thread worker([reply] { reply(QByteArray("worker")); });
             worker.join();
         },
         QByteArray("worker")},
    };
    for (const auto& c : cases) {
        const auto answers = answersTo(c.handler);
        ASSERT_EQ(answers.size(), 1) << c.name;
        EXPECT_EQ(answers.front(), c.answer) << c.name;
    }
}
