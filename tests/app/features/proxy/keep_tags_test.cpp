/*
 * Checks the model and the test runs behind the keep-tags dialog without widgets. The model tests
 * build a KeepTagsModel from plain entries, hand it a group through setGroup() and read view(),
 * choices() and result(). The run tests put KeepTagsRuns over such a model with coroutine calls
 * that merely record or answer at once, and move a FakeClock by hand. In RunsFixture a started
 * speed test is written back into the group as testing, because the group is where the runs see a
 * test begin and end.
 */
#include "fake_clock.h"
#include "features/proxy/keep_top/keep_tags_model.h"
#include "features/proxy/keep_top/keep_tags_runs.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A delay of 0 stands for a loaded proxy that was not tested yet; a negative one sorts behind the
// measured delays. The tag doubles as the display tag, so the expected lists can be written with
// tags alone.
kcore::OutboundInfo live(const QString& tag, int delay, const char* country = "") {
    kcore::OutboundInfo info;
    info.set_tag(tag.toStdString());
    info.set_tag_display(tag.toStdString());
    info.set_url_test_delay(delay);
    info.mutable_ipinfo()->set_country_code(country);
    return info;
}

// The items are copied into a group that is const from then on, so a test changes the state by
// building another group and calling setGroup() again.
std::shared_ptr<const kcore::OutboundGroup> keepTagsGroupOf(const std::vector<kcore::OutboundInfo>& items) {
    auto group = std::make_shared<kcore::OutboundGroup>();
    group->set_tag("select");
    for (const auto& each : items)
        *group->add_items() = each;
    return group;
}

std::vector<ProxyEntry> entries(std::initializer_list<const char*> tags, const char* type = "vless") {
    std::vector<ProxyEntry> list;
    for (const char* tag : tags)
        list.push_back({QString::fromUtf8(tag), QString::fromLatin1(type)});
    return list;
}

} // namespace

TEST(KeepTagsModelTest, protocolNames) {
    // Known types get their written form. An unknown one such as "xray" comes back unchanged, an
    // empty one becomes "?", and a name already in its written form stays as it is.
    for (const auto& [type, name] : std::vector<std::pair<const char*, const char*>>{
             {"vless", "VLESS"}, {"xray", "xray"}, {"", "?"}, {"direct", "Direct"}, {"hysteria2", "Hysteria2"},
             {"VLESS", "VLESS"}, {"shadowsocksr", "ShadowsocksR"}})
        EXPECT_EQ(protocolName(QString::fromLatin1(type)), QString::fromLatin1(name)) << type;
}

TEST(KeepTagsModelTest, savedTagsAndResultKeepProfileOrder) {
    KeepTagsModel model(entries({"a", "b", "c"}), {"c", "gone", "a"});
    // "gone" is in no entry and is dropped on loading. The choice itself keeps the saved order c,
    // a; the profile order comes in with result().
    EXPECT_EQ(model.choices().chosen, (QStringList{"c", "a"}));
    model.toggle("b");
    EXPECT_EQ(model.result(), (QStringList{"a", "b", "c"}));
    model.toggle("a");
    EXPECT_EQ(model.result(), (QStringList{"b", "c"}));
}

TEST(KeepTagsModelTest, offlineListsEverythingAndOnlineHidesUntested) {
    KeepTagsModel model(entries({"a", "b", "c"}), {"b"});
    // Not connected: every tag counts as answering.
    EXPECT_FALSE(model.view().isLive);
    EXPECT_EQ(model.view().shown, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(model.view().pausedCount, 0);

    // Connected, nothing tested: only the chosen tag, through show-chosen; "c" is asleep.
    model.setGroup(keepTagsGroupOf({live("a", 0), live("b", 0)}));
    EXPECT_TRUE(model.view().isLive);
    EXPECT_EQ(model.view().shown, QStringList{"b"});
    EXPECT_EQ(model.view().pausedCount, 1);
    EXPECT_TRUE(model.paused("c"));
    // "c" is missing from the group and therefore asleep, so it is not among the untested proxies,
    // which have to be loaded to be tested.
    EXPECT_EQ(model.untestedLoaded(), (QStringList{"a", "b"}));
    // With show-chosen off the chosen but untested "b" loses its exception. It moves from the
    // shown rows to hiddenChosen, so the view can still tell that a choice is out of sight.
    model.switchShowChosen();
    EXPECT_TRUE(model.view().shown.isEmpty());
    EXPECT_EQ(model.view().hiddenChosen, QStringList{"b"});

    // The placeholder of an asleep tag: its name and protocol, no delay.
    const auto placeholder = model.info("c");
    EXPECT_EQ(placeholder.type(), "VLESS");
    EXPECT_EQ(placeholder.url_test_delay(), 0);
}

TEST(KeepTagsModelTest, sortsAndSelectFastest) {
    KeepTagsModel model(entries({"a", "b", "c", "d"}), {});
    auto slowUntested = live("d", 0);
    // "d" has no delay of its own, but its sort delay of 150 places it between "c" with 100 and
    // "a" with 300.
    slowUntested.set_sort_delay(150);
    model.setGroup(keepTagsGroupOf({live("a", 300), live("b", -1), live("c", 100), slowUntested}));
    // Flipping the answering filter off lists all four rows, in profile order until a sort is set.
    model.flipStatus(KeepTagsStatus::answering);
    EXPECT_EQ(model.view().shown, (QStringList{"a", "b", "c", "d"}));
    model.setSort(KeepTagsSort::ping);
    // By ping the order is 100, 150, 300, and the failed "b" with -1 comes last although its
    // number is the smallest.
    EXPECT_EQ(model.view().shown, (QStringList{"c", "d", "a", "b"}));
    model.toggle("b");
    // Selecting the fastest replaces the choice instead of adding to it: "b", toggled just before,
    // is gone, and with -1 it does not qualify again.
    model.selectFastest();
    EXPECT_EQ(model.choices().chosen, (QStringList{"c", "d", "a"}));
    model.clear();
    // The query is trimmed and ignores case, so " B " finds "b", and selectAll() takes the rows
    // the query leaves and no others.
    model.setQuery(" B ");
    model.selectAll();
    EXPECT_EQ(model.choices().chosen, QStringList{"b"});
}

TEST(KeepTagsModelTest, speedSortsMeasuredBeforeSavedBeforeNone) {
    KeepTagsModel model(entries({"none", "saved", "fast", "slow"}), {});
    auto saved = live("saved", 100);
    // The cached 9,000,000 is the highest number but ranks behind both fresh measurements. "none"
    // has the best delay and still comes last, as it has no speed at all.
    saved.set_download_speed(9'000'000);
    saved.set_download_speed_cached(true);
    auto fast = live("fast", 100);
    fast.set_download_speed(5'000'000);
    auto slow = live("slow", 100);
    slow.set_download_speed(1'000'000);
    model.setGroup(keepTagsGroupOf({live("none", 50), saved, fast, slow}));
    model.setSort(KeepTagsSort::download);
    EXPECT_EQ(model.view().shown, (QStringList{"fast", "slow", "saved", "none"}));
}

TEST(KeepTagsModelTest, rareRegionsGoIntoBundlesOfFour) {
    // DE has 3 tags (its own option); five regions of one or two tags make bundles "+0" (four) and "+1" (one).
    KeepTagsModel model(entries({"🇩🇪1", "🇩🇪2", "🇩🇪3", "🇫🇷1", "🇫🇷2", "🇺🇸1", "🇧🇷1", "🇦🇷1", "🇯🇵1", "plain"}), {});
    const auto& bundles = model.view().bundleMembers;
    ASSERT_EQ(bundles.size(), 2);
    // Bundles are filled by falling tag count, then by code: FR with two tags leads, AR, BR and JP
    // follow with one each, and US no longer fits into the first four.
    EXPECT_EQ(bundles.value("+0"), (QStringList{"FR", "AR", "BR", "JP"}));
    EXPECT_EQ(bundles.value("+1"), QStringList{"US"});
    std::vector<QString> keys;
    for (const auto& option : model.view().countryOptions)
        keys.push_back(option.key);
    EXPECT_EQ(keys, (std::vector<QString>{"DE", "+0", "+1", "*"}));
    EXPECT_EQ(model.countryEntry("🇫🇷2"), "+0");
    // The search text of a bundle holds the country names of its members, so a search for France
    // can find "+0" though no option of its own exists.
    EXPECT_TRUE(model.countrySearchText("+0").contains("France"));

    model.setCountryPick({"+0"});
    // "+0" covers two tags of FR and one each of AR, BR and JP, which makes five.
    EXPECT_EQ(model.view().shown.size(), 5);
}

TEST(KeepTagsModelTest, selectedProtocolStaysListedWithZero) {
    std::vector<ProxyEntry> list{{"a", "vless"}, {"b", "trojan"}};
    KeepTagsModel model(list, {});
    model.setProtocolPick({"Trojan"});
    model.setQuery("a");
    // The counts follow the query but not the protocol pick itself: "a" matches the one VLESS
    // entry and no Trojan. The picked Trojan stays in the list with 0 so that it can still be
    // unpicked.
    std::vector<FacetOption> expected{{"VLESS", 1}, {"Trojan", 0}};
    EXPECT_EQ(model.view().protocolOptions, expected);
    EXPECT_TRUE(model.view().shown.isEmpty());
}

namespace {

// The runs over a model with recorded calls; speed tests show as testing in the group until the test ends them.
struct RunsFixture {
    // Seven tags are more than the three workers of a speed run, so four have to wait for a free
    // worker.
    RunsFixture() : model(entries({"a", "b", "c", "d", "e", "f", "g"}), {}) {
        std::vector<kcore::OutboundInfo> items;
        for (const auto& tag : model.allTags())
            items.push_back(live(tag, 100));
        model.setGroup(keepTagsGroupOf(items));
        // The calls stand in this order: wake, restore, delay test, speed test, choice of the
        // speed-test target; the last member is left empty. The lambdas capture the fixture's
        // address, so it must stay where it was built.
        runs = std::make_unique<KeepTagsRuns>(model, clock, KeepTagsRuns::Calls{
            [this]() -> QCoro::Task<void> { ++wakes; co_return; },
            [this]() -> QCoro::Task<void> { ++restores; co_return; },
            [this](QStringList tags) -> QCoro::Task<bool> { pinged.push_back(tags); co_return true; },
            [this](QString tag) -> QCoro::Task<void> { started.append(tag); setTesting(tag, true); co_return; },
            [](int, int) -> QCoro::Task<std::optional<SpeedTestTarget>> { co_return SpeedTestTarget::shown; },
            {}});
    }
    void setTesting(const QString& tag, bool on) {
        // The group held by the model is const, so the change is made on a copy that then replaces
        // it. That is also how the runs get to see the new state.
        auto group = std::make_shared<kcore::OutboundGroup>(*model.group());
        for (auto& item : *group->mutable_items()) {
            if (QString::fromStdString(item.tag()) == tag)
                item.set_upload_testing(on);
        }
        model.setGroup(group);
    }
    int underTest() const {
        int n = 0;
        for (const auto& item : model.group()->items())
            n += item.upload_testing() ? 1 : 0;
        return n;
    }

    // Clock and model are declared before the runs that refer to them, so they are destroyed after
    // them.
    testsupport::FakeClock clock;
    KeepTagsModel model;
    std::unique_ptr<KeepTagsRuns> runs;
    int wakes = 0;
    int restores = 0;
    std::vector<QStringList> pinged;
    QStringList started;
};

} // namespace

TEST(KeepTagsRunsTest, speedRunUsesThreeWorkersInOrder) {
    RunsFixture fixture;
    auto run = testsupport::probe(fixture.runs->speedTestTags(fixture.model.allTags()));
    // All three workers start a test before the clock has moved at all; the other four tags wait.
    EXPECT_EQ(fixture.started, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(fixture.underTest(), 3);
    // A poll sees all three testing; then "b" ends and its worker takes "d" at its next poll.
    fixture.clock.advance(300ms);
    fixture.setTesting("b", false);
    fixture.clock.advance(300ms);
    EXPECT_EQ(fixture.started, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(fixture.underTest(), 3);
    // The core ends each test after a few polls; each worker takes the next tag as soon as its own test ended.
    for (int i = 0; i < 200 && !run->done; ++i) {
        // Every third pass ends all tests started so far, which changes nothing for those already
        // over. The limit of 200 passes, one minute on the fake clock, keeps a hanging run from
        // looping forever.
        fixture.clock.advance(300ms);
        EXPECT_LE(fixture.underTest(), 3);
        if (i % 3 == 2) {
            for (const auto& tag : fixture.started)
                fixture.setTesting(tag, false);
        }
    }
    EXPECT_TRUE(run->done);
    EXPECT_EQ(fixture.started, fixture.model.allTags());
}

TEST(KeepTagsRunsTest, aTestThatNeverShowsIsGivenUpAfterFourSeconds) {
    RunsFixture fixture;
    // Here the speed-test call records the tag but never marks it as testing in the group, so the
    // workers wait for a test that does not appear.
    fixture.runs = std::make_unique<KeepTagsRuns>(fixture.model, fixture.clock, KeepTagsRuns::Calls{
        [] () -> QCoro::Task<void> { co_return; }, [] () -> QCoro::Task<void> { co_return; },
        [](QStringList) -> QCoro::Task<bool> { co_return true; },
        [&fixture](QString tag) -> QCoro::Task<void> { fixture.started.append(tag); co_return; },
        [](int, int) -> QCoro::Task<std::optional<SpeedTestTarget>> { co_return std::nullopt; }, {}});
    auto run = testsupport::probe(fixture.runs->speedTestTags({"a", "b", "c", "d"}));
    EXPECT_EQ(fixture.started.size(), 3);
    // After 3.9 s the three workers are still waiting. At 4.5 s they have given up and one takes
    // "d", the single tag left; five more seconds let "d" run out too, and the run ends.
    fixture.clock.advance(3900ms);
    EXPECT_EQ(fixture.started.size(), 3);
    fixture.clock.advance(600ms);
    EXPECT_EQ(fixture.started.size(), 4);
    fixture.clock.advance(5s);
    EXPECT_TRUE(run->done);
}

TEST(KeepTagsRunsTest, aNewRunOrClosingStopsTheOldOne) {
    RunsFixture fixture;
    auto first = testsupport::probe(fixture.runs->speedTestTags({"a", "b", "c", "d", "e"}));
    // The second run starts "f" at once. The workers of the first notice at their next poll that
    // they were replaced, so "d" and "e" never start.
    auto second = testsupport::probe(fixture.runs->speedTestTags({"f"}));
    fixture.clock.advance(300ms);
    EXPECT_TRUE(first->done);
    EXPECT_EQ(fixture.started, (QStringList{"a", "b", "c", "f"}));
    // Closing ends the current run at its next poll in the same way. Nothing is restored, as this
    // profile was not woken before.
    fixture.runs->close(true);
    fixture.clock.advance(300ms);
    EXPECT_TRUE(second->done);
    EXPECT_EQ(fixture.started.size(), 4);
    EXPECT_EQ(fixture.restores, 0);
}

TEST(KeepTagsRunsTest, pingMarksLastThirtySecondsOrUntilTheResult) {
    RunsFixture fixture;
    auto pinging = testsupport::probe(fixture.runs->ping());
    // The call answers at once, so ping() is finished here, yet the marks stay: they wait for a
    // result in the group, not for the call.
    ASSERT_TRUE(pinging->done);
    EXPECT_EQ(fixture.pinged.front().size(), 7);
    EXPECT_TRUE(fixture.runs->beingPinged("a"));
    auto group = std::make_shared<kcore::OutboundGroup>(*fixture.model.group());
    // A changed test time in the group counts as the result for "a" and clears its mark alone.
    group->mutable_items(0)->mutable_url_test_time()->set_seconds(99);
    fixture.model.setGroup(group);
    EXPECT_FALSE(fixture.runs->beingPinged("a"));
    EXPECT_TRUE(fixture.runs->beingPinged("b"));
    fixture.clock.advance(29s);
    // Asking again at 29 s renews the mark of "b", which now lasts to 59 s, while that of "c"
    // still ends at 30 s. At 58 s "b" is marked and "c" is not; at exactly 59 s the mark of "b" is
    // over.
    testsupport::probe(fixture.runs->pingTags({"b"}));
    fixture.clock.advance(29s);
    EXPECT_TRUE(fixture.runs->beingPinged("b"));
    EXPECT_FALSE(fixture.runs->beingPinged("c"));
    fixture.clock.advance(1s);
    EXPECT_FALSE(fixture.runs->beingPinged("b"));
    // An empty list makes no call, so the count stays at the two earlier ones.
    testsupport::probe(fixture.runs->pingTags({}));
    EXPECT_EQ(fixture.pinged.size(), 2u);
}

TEST(KeepTagsRunsTest, wakesOnceWhenLiveWithAsleepProxiesAndRestoresOnCancel) {
    testsupport::FakeClock clock;
    KeepTagsModel model(entries({"a", "b"}), {});
    int wakes = 0;
    int restores = 0;
    KeepTagsRuns runs(model, clock, KeepTagsRuns::Calls{
        [&]() -> QCoro::Task<void> { ++wakes; co_return; },
        [&]() -> QCoro::Task<void> { ++restores; co_return; },
        [](QStringList) -> QCoro::Task<bool> { co_return true; },
        [](QString) -> QCoro::Task<void> { co_return; },
        [](int, int) -> QCoro::Task<std::optional<SpeedTestTarget>> { co_return std::nullopt; },
        {}});
    // Without a group there is no connection and nothing to wake.
    runs.afterBuild();
    EXPECT_EQ(wakes, 0);
    // "a" is loaded and "b" is missing, so one proxy is asleep: the first afterBuild() wakes the
    // profile and the second must not repeat it.
    model.setGroup(keepTagsGroupOf({live("a", 10)}));
    runs.afterBuild();
    runs.afterBuild();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(runs.woken());
    // Closing with false gives back what the wake changed; the second close finds that already
    // done.
    runs.close(false);
    runs.close(false);
    EXPECT_EQ(restores, 1);
}

TEST(KeepTagsRunsTest, aLiveOpeningPingsWhatTheAnsweringFilterHides) {
    testsupport::FakeClock clock;
    KeepTagsModel model(entries({"a", "b", "c"}), {});
    std::vector<QStringList> pinged;
    KeepTagsRuns runs(model, clock, KeepTagsRuns::Calls{
        []() -> QCoro::Task<void> { co_return; }, []() -> QCoro::Task<void> { co_return; },
        [&](QStringList tags) -> QCoro::Task<bool> { pinged.push_back(tags); co_return true; },
        [](QString) -> QCoro::Task<void> { co_return; },
        [](int, int) -> QCoro::Task<std::optional<SpeedTestTarget>> { co_return std::nullopt; }, {}});
    // Offline: nothing to measure.
    runs.afterBuild();
    EXPECT_TRUE(pinged.empty());
    // Connected with "a" measured and "b", "c" never tested: only those two, once.
    model.setGroup(keepTagsGroupOf({live("a", 80), live("b", 0), live("c", 0)}));
    EXPECT_EQ(model.view().shown, QStringList{"a"}) << "the answering filter hides the untested rows";
    // All three tags are loaded, so no wake comes into play. The second call checks that a rebuild
    // of the dialog does not repeat the ping.
    runs.afterBuild();
    runs.afterBuild();
    ASSERT_EQ(pinged.size(), 1u);
    EXPECT_EQ(pinged.front(), (QStringList{"b", "c"}));
    EXPECT_TRUE(runs.beingPinged("b"));
}

TEST(KeepTagsModelTest, pickRowsShowTheirDelayWithoutRestingOrCachedMarks) {
    // The proxy rests and has no delay of its own, so the row falls back on the sort delay of 120
    // and drops the resting and cached marks.
    kcore::OutboundInfo resting = live("r", 0);
    resting.set_resting(true);
    resting.set_sort_delay(120);
    resting.set_upload_speed_cached(true);
    const auto shown = pickRowInfo(resting);
    EXPECT_FALSE(shown.resting());
    EXPECT_FALSE(shown.upload_speed_cached());
    EXPECT_EQ(shown.url_test_delay(), 120);
    // The second argument says whether the proxy is loaded; without that even a known sort delay
    // is not shown.
    EXPECT_TRUE(pickRowShowsDelay(resting, true));
    EXPECT_FALSE(pickRowShowsDelay(resting, false)) << "not loaded";
    resting.set_sort_delay(0);
    EXPECT_FALSE(pickRowShowsDelay(resting, true)) << "resting with no delay at all";
    EXPECT_EQ(pickRowInfo(live("a", 80)).url_test_delay(), 80);
}

TEST(KeepTagsModelTest, pingColourBands) {
    // The bands change at exactly 800 and 1500: 799 still has the colour of 1, and 1499 that of
    // 800. The second argument selects another set of colours for the same delays.
    EXPECT_EQ(pingColor(799, false), pingColor(1, false));
    EXPECT_NE(pingColor(800, false), pingColor(799, false));
    EXPECT_EQ(pingColor(1499, true), pingColor(800, true));
    EXPECT_NE(pingColor(1500, true), pingColor(1499, true));
    EXPECT_NE(pingColor(100, true), pingColor(100, false));
}
