/*
 * Drives the active proxy and statistics notifiers with fake streams and a clock moved by hand. A
 * status change opens or drops the followed stream, send() pushes a list with a chosen delay, and
 * advancing the clock fires the timers for the delayed haptic and for resubscribing. The proxy
 * tests call follow() before they change the status, so the notifier is already being listened to.
 * Results are read back from the container and from what the fake repository and haptics recorded.
 */
#include "features/proxy/active/active_proxy_card.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/active/main_outbounds_notifier.h"
#include "features/stats/notifier/stats_notifier.h"
#include "proxy_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using proxytest::listWithDelay;

namespace {

using Event = platform::Result<kcore::OutboundGroupList, ProxyFailure>;

// The provider fixture is a base class, so its container and fakes are destroyed after the
// subscriptions declared here.
class ActiveProxy : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    // The listeners are stored in members, because a discarded subscription would not last beyond
    // this call.
    void follow() {
        listening_ = container->listen(activeProxyNotifierProvider, [](const auto&...) {});
        cardListening_ = container->listen(activeProxyCardProvider, [](const auto&...) {});
    }
    // Returns the state as it is now; read it again after each event.
    const platform::AsyncValue<kcore::OutboundInfo> active() { return container->read(activeProxyNotifierProvider); }
    void send(int delay) { proxies->active.send(Event(listWithDelay(delay))); }

    platform::Subscription listening_;
    platform::Subscription cardListening_;
};

TEST_F(ActiveProxy, followsTheActiveGroupsOnlyWhileTheServiceRuns) {
    follow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return active().valueOrNull() != nullptr; }));
    EXPECT_EQ(active().value().tag(), "") << "not running: an empty outbound";
    // While the service is stopped the stream must not be opened at all, not merely ignored.
    EXPECT_EQ(proxies->active.subscriptions, 0);
    EXPECT_EQ(container->read(activeProxyCardProvider), std::nullopt);

    setStatus(Connected{});
    EXPECT_EQ(proxies->active.subscriptions, 1);
    // Connecting replaces the empty outbound with a loading state until the first list arrives.
    EXPECT_TRUE(active().isLoading());
    send(180);
    EXPECT_EQ(active().value().url_test_delay(), 180);
    ASSERT_TRUE(container->read(activeProxyCardProvider));
    EXPECT_EQ(container->read(activeProxyCardProvider)->serverStatus, StepStatus::connected);
    // A failure event is dropped: the last list stays.
    proxies->active.send(Event(std::unexpect, ProxyFailure(ProxyUnexpectedFailure::refused(QStringLiteral("x")))));
    EXPECT_EQ(active().value().url_test_delay(), 180);

    setStatus(Disconnected{});
    // Stopping must release the subscription as well as reset the value.
    EXPECT_EQ(proxies->active.live(), 0);
    EXPECT_EQ(active().value().tag(), "");
}

// Delays of 0 and 65535 both count as no answer. The change to a real delay gives one heavy
// impact; the change back gives a medium one at once and a heavy one 150 ms later.
TEST_F(ActiveProxy, hapticsMarkTheOutboundStartingAndStoppingToAnswer) {
    follow();
    setStatus(Connected{});
    send(0);
    // A second list without an answer is no change, so it must add no impact.
    send(0);
    send(180);
    EXPECT_EQ(haptics->impacts, QStringList{QStringLiteral("heavy")});
    send(65535);
    EXPECT_EQ(haptics->impacts, (QStringList{QStringLiteral("heavy"), QStringLiteral("medium")}));
    // One millisecond short of the second impact; the next step reaches 150 ms exactly.
    clock.advance(149ms);
    EXPECT_EQ(haptics->impacts.size(), 2);
    clock.advance(1ms);
    EXPECT_EQ(haptics->impacts.last(), QStringLiteral("heavy"));

    haptics->impacts.clear();
    setStatus(Disconnected{});
    setStatus(Connected{});
    send(0);
    EXPECT_TRUE(haptics->impacts.isEmpty()) << "a new connection starts from an invalid delay";
}

TEST_F(ActiveProxy, theEndedStreamIsFollowedAgainAfterADoublingWait) {
    follow();
    setStatus(Connected{});
    ASSERT_EQ(proxies->active.subscriptions, 1);
    // The wait doubles from 2 s, and what would be 32 s is held at 30 s, where it stays.
    for (const auto wait : {2s, 4s, 8s, 16s, 30s, 30s}) {
        const int before = proxies->active.subscriptions;
        proxies->active.end();
        // Checks the timer before moving the clock, so a resubscribe that is due earlier or later
        // is caught.
        EXPECT_EQ(clock.nextDueIn(), std::chrono::milliseconds(wait));
        clock.advance(wait);
        EXPECT_EQ(proxies->active.subscriptions, before + 1) << wait.count();
    }
    // A subscription that delivers a fresh list (its second value) brings the wait back to 2 s.
    send(100);
    send(120);
    // Without the reset this end would be followed by another 30 s wait.
    proxies->active.end();
    EXPECT_EQ(clock.nextDueIn(), std::chrono::milliseconds(2s));
}

TEST_F(ActiveProxy, delayTestsAreThrottledAndAFailedTestIsLoggedNotRaised) {
    follow();
    setStatus(Connected{});
    send(180);
    auto& notifier = container->notifier(activeProxyNotifierProvider);
    // A time source separate from the fixture clock. The notifier reads it through the lambda
    // below, so moving this variable is enough to pass the throttle window.
    std::chrono::microseconds now{1'000'000'000};
    notifier.setThrottleTime([&] { return now; });
    // The repository call fails, yet the notifier must stay usable: the later test still gets
    // through.
    proxies->failing = true;
    notifier.urlTest();
    now += 400ms;
    // Comes 400 ms after the accepted test and is dropped.
    notifier.urlTest();
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->calls.size() == 1; }));
    // Now 1900 ms after the first test, so the next one is accepted.
    now += 1500ms;
    notifier.urlTest();
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->calls.size() == 2; }));
    EXPECT_EQ(proxies->calls.first(), QStringLiteral("urlTest:"));
    // Three requests but two light impacts: a throttled request gives no feedback either.
    EXPECT_EQ(haptics->impacts.count(QStringLiteral("light")), 2);
}

TEST_F(ActiveProxy, switchingAndUploadTestingGoToTheRepository) {
    follow();
    setStatus(Connected{});
    send(180);
    auto& notifier = container->notifier(activeProxyNotifierProvider);
    platform::startDetached(notifier.switchToLowest(QStringLiteral("select")));
    platform::startDetached(notifier.uploadTest());
    // The tasks were started detached, so the recorded calls are the sign that both got through.
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->calls.size() == 2; }));
    EXPECT_EQ(proxies->calls, (QStringList{QStringLiteral("select/lowest"), QStringLiteral("upload::1048576")}));
}

// Statistics follow the same doubling up to 30 s, but count their own waits on their own stream.
TEST_F(ActiveProxy, statisticsResubscribeWithTheirOwnBackOff) {
    auto listening = container->listen(statsNotifierProvider, [](const auto&...) {});
    // Before the service runs there is already a value with zero traffic, not a loading state.
    EXPECT_EQ(container->read(statsNotifierProvider).value().downlink(), 0);
    setStatus(Connected{});
    ASSERT_EQ(stats->source.subscriptions, 1);
    for (const auto wait : {2s, 4s, 8s, 16s, 30s}) {
        stats->source.end();
        EXPECT_EQ(clock.nextDueIn(), std::chrono::milliseconds(wait));
        clock.advance(wait);
    }
    // One subscription from connecting plus one after each of the five waits.
    EXPECT_EQ(stats->source.subscriptions, 6);
    kcore::SystemInfo info;
    info.set_downlink(2048);
    stats->source.send(platform::Result<kcore::SystemInfo, StatsFailure>(info));
    EXPECT_EQ(container->read(statsNotifierProvider).value().downlink(), 2048);
    // The second value since the last subscription is the one that resets the wait, so the end
    // below leads to 2 s and not to another 30 s.
    stats->source.send(platform::Result<kcore::SystemInfo, StatsFailure>(info));
    stats->source.end();
    EXPECT_EQ(clock.nextDueIn(), std::chrono::milliseconds(2s));
}

} // namespace
