/*
 * Sends badge marks over an in-process channel to a host end that records them and refuses one.
 * The probe exposes both the end of a task and its exception, so the test can show that a refusal,
 * a host without a handler and a null messenger all leave the caller undisturbed.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "features/system_tray/desktop_status_badge.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

TEST(DesktopStatusBadgeTest, sendsTheMarkByNameAndSwallowsEveryFailure) {
    platform::InProcessMessengerPair pair;
    QStringList received;
    const platform::MethodChannel channel(pair.hostEnd(), DesktopStatusBadge::channelName);
    channel.setMethodCallHandler([&](const platform::MethodCall& call, platform::MethodResultReply reply) {
        received << call.method + u':' + call.arguments.toMap().value(u"status").toString();
        // The current call is already in the list, so size 2 means the second mark, "error", is
        // refused; "none" must still arrive after it.
        if (received.size() == 2)
            reply.error(QStringLiteral("BROKEN"));
        else
            reply.success();
    });
    for (const auto status : {DesktopBadgeStatus::ok, DesktopBadgeStatus::error, DesktopBadgeStatus::none}) {
        const auto sent = testsupport::probe(DesktopStatusBadge::setStatus(&pair.appEnd(), status));
        ASSERT_TRUE(testsupport::waitUntil([&] { return sent->done; }));
        EXPECT_FALSE(sent->exception);
    }
    // The mark is sent without waiting for the host's answer; the calls arrive in order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QStringList{"setStatus:ok", "setStatus:error", "setStatus:none"}));

    // A host without the channel, and a run without a host.
    channel.setMethodCallHandler({});
    const auto unanswered = testsupport::probe(DesktopStatusBadge::setStatus(&pair.appEnd(), DesktopBadgeStatus::ok));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unanswered->done; }));
    EXPECT_FALSE(unanswered->exception);
    const auto alone = testsupport::probe(DesktopStatusBadge::setStatus(nullptr, DesktopBadgeStatus::ok));
    // Asserted without waiting: with a null messenger the task has already ended when probe
    // returns.
    ASSERT_TRUE(alone->done);
    EXPECT_FALSE(alone->exception);
}
