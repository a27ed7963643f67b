#include "channel/in_process_messenger.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(InProcessMessenger, deliversToThePeerAndRepliesLater) {
    platform::InProcessMessengerPair pair;
    pair.hostEnd().setMessageHandler(QStringLiteral("echo"), [](const QByteArray& message, auto reply) {
        reply(message + "!");
    });
    std::optional<QByteArray> answer;
    bool answered = false;
    pair.appEnd().send(QStringLiteral("echo"), "hi", [&](std::optional<QByteArray> response) {
        answer = response;
        answered = true;
    });
    EXPECT_FALSE(answered) << "delivery is queued, never synchronous";
    QTRY_VERIFY_WITH_TIMEOUT(answered, 1000);
    EXPECT_EQ(answer, QByteArray("hi!"));

    answered = false;
    pair.appEnd().send(QStringLiteral("nobody"), "x", [&](std::optional<QByteArray> response) {
        answer = response;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 1000);
    EXPECT_FALSE(answer.has_value());
}
