#include "features/proxy/model/proxy_sorting.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"
#include "proxy_fixture.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using GroupEvent = platform::Result<OutboundGroupHandle, ProxyFailure>;

struct Item {
    const char* tag;
    int sortDelay = 0;
    bool isGroup = false;
    qint64 used = 0;
};

kcore::OutboundGroup groupOf(std::initializer_list<Item> items, const char* selected = "") {
    kcore::OutboundGroup group;
    group.set_tag("select");
    group.set_selected(selected);
    group.set_selectable(true);
    for (const auto& item : items) {
        auto* info = group.add_items();
        info->set_tag(item.tag);
        info->set_tag_display(item.tag);
        info->set_sort_delay(item.sortDelay);
        info->set_url_test_delay(item.sortDelay);
        info->set_is_group(item.isGroup);
        info->set_upload(item.used);
    }
    return group;
}

QStringList tagsOf(const kcore::OutboundGroup& group) {
    QStringList tags;
    for (const auto& item : group.items())
        tags << QString::fromStdString(item.tag());
    return tags;
}

QStringList tagsOf(const ShownGroup& group) {
    QStringList tags;
    for (const auto& item : group.items())
        tags << QString::fromStdString(item.tag());
    return tags;
}

TEST(ProxySorting, eachModePutsGroupsFirstAndUntestedDelaysLast) {
    const auto base = groupOf({{"b", 300, false, 5},
                               {"C", 0, false, 50},
                               {"lowest", 120, true, 0},
                               {"a", 90, false, 20},
                               {"d", 0, false, 1}});
    const struct {
        ProxiesSort sort;
        QStringList expected;
    } cases[] = {
        {ProxiesSort::unsorted, {"b", "C", "lowest", "a", "d"}},
        {ProxiesSort::name, {"lowest", "C", "a", "b", "d"}},
        {ProxiesSort::delay, {"lowest", "a", "b", "C", "d"}},
        {ProxiesSort::usage, {"lowest", "C", "a", "b", "d"}},
    };
    for (const auto& each : cases) {
        auto group = base;
        sortOutbounds(group, each.sort, std::nullopt);
        EXPECT_EQ(tagsOf(group), each.expected) << enumName(each.sort).toStdString();
    }
}

TEST(ProxySorting, speedsRankThisRunBeforeSavedBeforeNoneThenDelay) {
    kcore::OutboundInfo fresh, saved, none, slowPing;
    fresh.set_upload_speed(5'000'000);
    saved.set_upload_speed(50'000'000);
    saved.set_upload_speed_cached(true);
    none.set_url_test_delay(120);
    slowPing.set_url_test_delay(400);
    EXPECT_LT(compareBySpeeds(fresh, saved, true), 0);
    EXPECT_LT(compareBySpeeds(saved, none, true), 0);
    EXPECT_LT(compareBySpeeds(none, slowPing, true), 0) << "no speeds: the valid lower delay first";
    kcore::OutboundInfo failedPing;
    failedPing.set_url_test_delay(65535);
    EXPECT_LT(compareBySpeeds(slowPing, failedPing, true), 0);
    EXPECT_EQ(compareBySpeeds(failedPing, kcore::OutboundInfo(), true), 0);
    // Download first: the upload only breaks ties.
    kcore::OutboundInfo fastDown = none;
    fastDown.set_download_speed(1'000'000);
    EXPECT_LT(compareBySpeeds(fastDown, fresh, false), 0);
    EXPECT_GT(compareBySpeeds(fastDown, fresh, true), 0);
}

TEST(ProxySorting, fastestTakesValidDelaysAndRememberedOnesOfUntested) {
    auto group = groupOf({{"a", 300}, {"b", 0}, {"c", 90}, {"d", 65535}});
    group.mutable_items(1)->set_sort_delay(50); // untested now, remembered 50
    EXPECT_EQ(fastestProxies(group.items(), 3), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(fastestProxies(group.items(), 1), QStringList{"b"});
}

class ProxiesOverview : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    void follow() {
        listening_ = container->listen(proxiesOverviewNotifierProvider, [](const auto&...) {});
    }
    ProxiesOverviewNotifier& notifier() { return container->notifier(proxiesOverviewNotifierProvider); }
    ProxiesGroup shown() {
        const auto value = container->read(proxiesOverviewNotifierProvider);
        return value.valueOrNull() ? *value.valueOrNull() : nullptr;
    }
    void send(const kcore::OutboundGroup& group) { proxies->groups.send(GroupEvent(shareOutboundGroup(group))); }
    template <typename T> void run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    }
    void setOption(const ConfigOptions::Option<qint64>& option, qint64 value) {
        run(container->notifier(option).update(value));
    }

    platform::Subscription listening_;
};

TEST_F(ProxiesOverview, showsTheSortedGroupOnlyWhileTheServiceRuns) {
    follow();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(proxies->groups.subscriptions, 0) << "not running: nothing subscribed";
    setStatus(Connected{});
    EXPECT_EQ(proxies->groups.subscriptions, 1);
    EXPECT_FALSE(container->read(proxiesOverviewNotifierProvider).isLoading()) << "starts without a group";
    EXPECT_EQ(shown(), nullptr);
    send(groupOf({{"slow", 500}, {"fast", 80}}));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(tagsOf(*shown()), (QStringList{"fast", "slow"}));
    // A failure empties the list until the next group.
    proxies->groups.send(GroupEvent(std::unexpect, ProxyFailure(ProxyUnexpectedFailure::refused("x"))));
    EXPECT_EQ(shown(), nullptr);
    setStatus(Disconnected{});
    EXPECT_EQ(proxies->groups.live(), 0);
}

TEST_F(ProxiesOverview, thePickStaysWhereItWasPickedUntilTheSortChanges) {
    follow();
    setStatus(Connected{});
    send(groupOf({{"a", 100}, {"b", 200}, {"c", 300}, {"d", 400}}));
    run(notifier().changeProxy("select", "c"));
    EXPECT_EQ(proxies->calls, QStringList{"select/c"});
    ASSERT_TRUE(notifier().pickedSlot());
    EXPECT_EQ(notifier().pickedSlot()->position, 2);
    EXPECT_EQ(shown()->selected(), "c");
    // c becomes the fastest, but stays third while it is the group's choice.
    send(groupOf({{"a", 100}, {"b", 200}, {"c", 10}, {"d", 400}}, "c"));
    EXPECT_EQ(tagsOf(*shown()), (QStringList{"a", "b", "c", "d"}));
    send(groupOf({{"a", 500}, {"b", 200}, {"c", 10}, {"d", 40}}, "c"));
    EXPECT_EQ(tagsOf(*shown()), (QStringList{"d", "b", "c", "a"}));
    // Another choice of the core releases nothing but no longer holds c.
    send(groupOf({{"a", 500}, {"b", 200}, {"c", 10}, {"d", 40}}, "d"));
    EXPECT_EQ(tagsOf(*shown()), (QStringList{"c", "d", "b", "a"}));
    run(container->notifier(proxiesSortNotifierProvider).update(ProxiesSort::name));
    EXPECT_FALSE(notifier().pickedSlot()) << "a new sort mode releases the pick";
}

TEST_F(ProxiesOverview, aRefusedPickIsToastedAndChangesNothing) {
    follow();
    setStatus(Connected{});
    send(groupOf({{"a", 100}, {"b", 200}}));
    proxies->failing = true;
    run(notifier().changeProxy("select", "b"));
    EXPECT_FALSE(notifier().pickedSlot());
    EXPECT_EQ(shown()->selected(), "");
}

TEST_F(ProxiesOverview, resubscribesWithABackOffThatAnEventResets) {
    follow();
    setStatus(Connected{});
    const std::chrono::milliseconds waits[] = {2s, 4s, 8s, 16s, 30s, 30s};
    for (const auto wait : waits) {
        const int before = proxies->groups.subscriptions;
        proxies->groups.end();
        clock.advance(wait - 1ms);
        EXPECT_EQ(proxies->groups.subscriptions, before) << wait.count();
        clock.advance(1ms);
        EXPECT_EQ(proxies->groups.subscriptions, before + 1) << wait.count();
    }
    send(groupOf({{"a", 100}}));
    proxies->groups.end();
    clock.advance(2s);
    EXPECT_EQ(proxies->groups.subscriptions, 8) << "an event from the core starts the waits over";
}

TEST_F(ProxiesOverview, speedTestAllTestsTheGroupOrItsFastestWithinTheLimit) {
    follow();
    setStatus(Connected{});
    auto twelve = groupOf({});
    for (int i = 0; i < 12; ++i) {
        auto* item = twelve.add_items();
        item->set_tag(QStringLiteral("p%1").arg(i).toStdString());
        item->set_url_test_delay(100 + i);
    }
    send(twelve);
    run(notifier().speedTestAll());
    EXPECT_EQ(proxies->calls, QStringList{"upload:select:1048576"}) << "limit 20, 12 candidates: the group";

    auto forty = groupOf({{"lowest", 5, true}});
    for (int i = 0; i < 40; ++i) {
        auto* item = forty.add_items();
        item->set_tag(QStringLiteral("p%1").arg(i).toStdString());
        item->set_url_test_delay(i < 5 ? 0 : 1000 - i); // five never tested
    }
    forty.mutable_items(1)->set_resting(true);
    send(forty);
    proxies->calls.clear();
    run(notifier().speedTestAll());
    ASSERT_EQ(proxies->calls.size(), 20);
    EXPECT_EQ(proxies->calls.first(), "upload:p39:1048576");
    EXPECT_EQ(proxies->calls.last(), "upload:p20:1048576");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(proxies->calls.contains(QStringLiteral("upload:p%1:1048576").arg(i)));
}

TEST_F(ProxiesOverview, speedTestsSizeAndDirectionFollowTheOptions) {
    follow();
    setStatus(Connected{});
    const struct {
        qint64 size;
        qint64 bytes;
    } sizes[] = {{0, 1048576}, {50, 52428800}, {51, 52428800}, {5, 5242880}};
    for (const auto& each : sizes) {
        proxies->calls.clear();
        setOption(ConfigOptions::uploadTestSize, each.size);
        run(notifier().uploadTest("p"));
        EXPECT_EQ(proxies->calls, QStringList{QStringLiteral("upload:p:%1").arg(each.bytes)}) << each.size;
    }
    setOption(ConfigOptions::uploadTestSize, 1);
    proxies->calls.clear();
    run(container->notifier(ConfigOptions::speedTestDirection).update(SpeedTestDirection::both));
    run(notifier().speedTest("p"));
    EXPECT_EQ(proxies->calls, (QStringList{"download:p:1048576", "upload:p:1048576"}));
}

TEST_F(ProxiesOverview, refusedTestsAreReportedNotThrown) {
    follow();
    setStatus(Connected{});
    proxies->failing = true;
    auto probe = testsupport::probe(notifier().urlTest("select"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    EXPECT_FALSE(probe->exception);
    EXPECT_EQ(probe->value, false);
    auto none = testsupport::probe(notifier().urlTestProxies({}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return none->done; }));
    EXPECT_EQ(proxies->calls, QStringList{"urlTest:select"}) << "an empty list reaches nothing";
}

} // namespace
