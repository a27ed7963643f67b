/*
 * Checks how a profile's keep-top setting is read, counted, saved and shown. The calculations are
 * fed hand-built profiles, JSON text and outbound lists, while the notifier tests run coroutines
 * against KeepTopFixture, whose profile store, preferences, connection and dialogs record what
 * reached them and can be told to refuse, fail or hold. A notifier test stores a profile first,
 * takes its row from the store, drives the call to its end through finish or a probe, and then
 * reads the saved override back. The wake tests also follow the preference under wakeKey, which
 * has to outlive the wake until the old choice is saved again.
 */
#include "features/proxy/keep_top/keep_top_counts.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/profile_proxies.h"
#include "keep_top_fixture.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

using namespace keeptoptest;

namespace {

// Starts from a default UserOverride, so a test names just the fields it is about and the optional
// ones it leaves out stay unset.
UserOverride overrideWith(std::function<void(UserOverride&)> fill) {
    UserOverride value;
    fill(value);
    return value;
}

PopulatedHeaders keepTopHeaderOf(const char* text) {
    PopulatedHeaders headers = PopulatedHeaders::object();
    headers["keep-top"] = text;
    return headers;
}

// Drives a coroutine to its end and requires that no exception escaped it. The ASSERT macros need
// a function returning void, and a failing one leaves only this helper: the calling test records
// the failure but carries on with its next line.
template <typename T>
void finish(QCoro::Task<T> task) {
    auto probe = testsupport::probe(std::move(task));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    ASSERT_FALSE(probe->exception);
}

// The country code is set even when the argument is left out, so such an item has an empty
// country, the case for a proxy whose location is not known.
kcore::OutboundInfo item(const char* tag, int delay, bool resting = false, const char* country = "") {
    kcore::OutboundInfo info;
    info.set_tag(tag);
    info.set_url_test_delay(delay);
    info.set_resting(resting);
    info.mutable_ipinfo()->set_country_code(country);
    return info;
}

OutboundItems itemsOf(std::initializer_list<kcore::OutboundInfo> list) {
    OutboundItems items;
    for (const auto& each : list)
        *items.Add() = each;
    return items;
}

} // namespace

// Covers the order of precedence: the user's override, then the header, then 5. With override 3
// and header 10 the result is 3; with the header alone it is 10.
TEST(KeepTopProfileTest, headerOverrideAndDefault) {
    struct Case {
        const char* header;
        std::optional<std::int64_t> parsed;
    };
    // Spaces around the number are accepted, and -1 is a valid header value. 0, -2 and text count
    // as no header at all, so keepTop falls through to 5 for them. The override is less strict: -2
    // is a meaningful value there.
    for (const auto& c : {Case{"7", 7}, Case{" 7 ", 7}, Case{"-1", -1}, Case{"0", std::nullopt},
                          Case{"-2", std::nullopt}, Case{"abc", std::nullopt}}) {
        const auto profile = profileWith("p", std::nullopt, keepTopHeaderOf(c.header));
        EXPECT_EQ(KeepTopProfile::keepTopHeader(profile), c.parsed) << c.header;
        EXPECT_EQ(KeepTopProfile::keepTop(profile), c.parsed.value_or(5)) << c.header;
    }
    const auto both = profileWith("p", overrideWith([](auto& o) { o.keepTop = 3; }), keepTopHeaderOf("10"));
    EXPECT_EQ(KeepTopProfile::keepTop(both), 3);
    EXPECT_EQ(KeepTopProfile::keepTop(profileWith("p", std::nullopt, keepTopHeaderOf("10"))), 10);
    EXPECT_EQ(KeepTopProfile::keepTop(profileWith("p", std::nullopt)), 5);
}

// With nothing set, the choice is offered from 21 proxies on, not at 20. A keep-top value from the
// override or from the header lifts that threshold, so 2 proxies are enough.
TEST(KeepTopProfileTest, offersAndKeeps) {
    const auto plain = profileWith("p", std::nullopt);
    EXPECT_FALSE(KeepTopProfile::offersKeepTop(plain, 20));
    EXPECT_TRUE(KeepTopProfile::offersKeepTop(plain, 21));
    EXPECT_TRUE(KeepTopProfile::offersKeepTop(profileWith("p", overrideWith([](auto& o) { o.keepTop = -1; })), 2));
    EXPECT_TRUE(KeepTopProfile::offersKeepTop(profileWith("p", std::nullopt, keepTopHeaderOf("8")), 2));

    // An unset profile still keeps a top, because the default 5 applies. -1 alone means no limit,
    // but -1 with a country list still leaves proxies out and so counts as keeping. A list of
    // hand-picked tags wins over the number: keepTop 5 with keepTags gives false.
    EXPECT_TRUE(KeepTopProfile::keepsTop(plain));
    EXPECT_FALSE(KeepTopProfile::keepsTop(profileWith("p", overrideWith([](auto& o) { o.keepTop = -1; }))));
    EXPECT_TRUE(KeepTopProfile::keepsTop(profileWith("p", overrideWith([](auto& o) { o.keepTop = -2; }))));
    EXPECT_TRUE(KeepTopProfile::keepsTop(profileWith("p", overrideWith([](auto& o) {
        o.keepTop = -1;
        o.keepTopCountries = QStringList{"DE"};
    }))));
    EXPECT_FALSE(KeepTopProfile::keepsTop(profileWith("p", overrideWith([](auto& o) {
        o.keepTop = 5;
        o.keepTags = QStringList{"a"};
    }))));
}

// Groups and direct are dropped by type, while "lowest" and the tag containing §hide§ are dropped
// by tag although their types are proxy types. A missing tag or a null type becomes an empty
// string instead of removing the entry, duplicates are kept, and endpoints follow the outbounds.
TEST(ProfileProxiesTest, listsProxiesInFileOrder) {
    const auto entries = profileProxies(QStringLiteral(R"({
        "outbounds": [
            {"tag": "select", "type": "selector"}, {"tag": "A 🇩🇪", "type": "vless"}, {"tag": "direct", "type": "direct"},
            {"tag": "hop§hide§1", "type": "vmess"}, "not an object", {"type": "trojan"}, {"tag": "A 🇩🇪", "type": "vless"},
            {"tag": "auto", "type": "urltest"}, {"tag": "lowest", "type": "vless"}, {"tag": "x", "type": null}],
        "endpoints": [{"tag": "wg", "type": "wireguard"}]})"));
    const std::vector<ProxyEntry> expected{{"A 🇩🇪", "vless"}, {"", "trojan"}, {"A 🇩🇪", "vless"}, {"x", ""},
                                           {"wg", "wireguard"}};
    EXPECT_EQ(entries, expected);
    // Text that does not parse, or whose top level is not an object, gives an empty list.
    EXPECT_TRUE(profileProxies(QStringLiteral("{ not json")).empty());
    EXPECT_TRUE(profileProxies(QStringLiteral("[1, 2]")).empty());
    // A number past a double, and text after a NUL, are refusals, not escaping errors.
    EXPECT_TRUE(profileProxies(QStringLiteral(R"({"outbounds": [{"tag": "a", "type": "vless", "port": 1e999}]})")).empty());
    EXPECT_TRUE(profileProxies(QStringLiteral("{}") + QChar(0) + QStringLiteral(R"({"outbounds": [)")).empty());
    // Valid JSON with the wrong shape is treated differently from unreadable text: a numeric tag,
    // or endpoints given as an object instead of an array, throws, so callers must be ready for
    // both outcomes.
    EXPECT_THROW(profileProxies(QStringLiteral(R"({"outbounds": [{"tag": 5, "type": "vless"}]})")), ProfileProxiesError);
    EXPECT_THROW(profileProxies(QStringLiteral(R"({"endpoints": {"tag": "a"}})")), ProfileProxiesError);
}

// BR is added before AR and FR before DE, yet the expected order is the reverse within each tie,
// so the order of the entries cannot be what decides between equal counts. The entry without a
// flag adds to no region.
TEST(KeepTopCountsTest, regionsByCountThenRankThenCode) {
    std::vector<ProxyEntry> entries;
    const auto add = [&](const char* flag, int n) {
        for (int i = 0; i < n; ++i)
            entries.push_back({QString::fromUtf8(flag) + QString::number(i), "vless"});
    };
    add("🇺🇸", 1);
    add("🇧🇷", 2);
    add("🇦🇷", 2);
    add("🇫🇷", 3);
    add("🇩🇪", 3);
    entries.push_back({"no flag", "vless"});
    const std::vector<RegionCount> expected{{"DE", 3}, {"FR", 3}, {"AR", 2}, {"BR", 2}, {"US", 1}};
    EXPECT_EQ(countRegions(entries, nullptr), expected);

    // The core's looked-up country wins over the flag in the tag.
    const auto items = itemsOf({item("🇺🇸0", 100, false, "nl")});
    // The entry and the item are matched by tag, so both must be spelled alike. The lowercase "nl"
    // comes back as "NL", which keeps one region from being counted under two spellings.
    EXPECT_EQ(countRegions({{"🇺🇸0", "vless"}}, &items), (std::vector<RegionCount>{{"NL", 1}}));
}

TEST(KeepTopCountsTest, testedAndFasterElsewhere) {
    auto failedStatus = item("f", 0);
    failedStatus.set_status(kcore::FAILED);
    auto group = item("g", 10);
    group.set_is_group(true);
    const auto items = itemsOf({item("a", 64999), item("b", 65000), item("c", 0), failedStatus, group, item("d", -1)});
    // The first number is failures, the second is working proxies. "b" fails by its delay of 65000
    // and "f" by its status despite delay 0; "a" at 64999 still works. Delays 0 and -1 mean no
    // result yet, and the group is skipped although it has a delay.
    EXPECT_EQ(testedCounts(items), (TestedCounts{2, 1}));

    const auto mixed = itemsOf({item("awake", 300, false, "DE"), item("fast-us", 100, true, "US"),
                                item("fast-de", 50, true, "DE"), item("slow-us", 400, true, "US"),
                                item("nowhere", 10, true, "")});
    // Without chosen regions there is no outside, so the count is 0 whatever the delays are.
    EXPECT_EQ(fasterOutsideRegions(mixed, {}), 0);
    // Only "fast-us" counts: it rests, lies outside DE and its 100 beats the 300 of the running
    // proxy. "fast-de" is inside the region, "slow-us" is slower at 400, and "nowhere" has no
    // country to compare. The lowercase "de" matches "DE".
    EXPECT_EQ(fasterOutsideRegions(mixed, {"de"}), 1);
}

// The choices are fixed steps below the total, with the current value inserted in sorted order if
// it is not a step: 42 lands between 20 and 50. A current value that is already a step, such as 5,
// is not repeated.
TEST(KeepTopCountsTest, countChoicesAndDialogStart) {
    EXPECT_EQ(keepCountChoices(8, 5), (QList<std::int64_t>{3, 5}));
    EXPECT_EQ(keepCountChoices(8, 7), (QList<std::int64_t>{3, 5, 7}));
    EXPECT_EQ(keepCountChoices(1000, 5), (QList<std::int64_t>{3, 5, 10, 20, 50, 100}));
    EXPECT_EQ(keepCountChoices(1000, 42), (QList<std::int64_t>{3, 5, 10, 20, 42, 50, 100}));
    // The total is 40. A stored limit that would not leave anything out, such as 50 or 40 itself,
    // starts the dialog at 5, and so do -1 and 0. The special value -2 passes through unchanged.
    for (const auto& [stored, start] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {50, 5}, {40, 5}, {-1, 5}, {-2, -2}, {12, 12}, {0, 5}})
        EXPECT_EQ(dialogStartKeep(stored, 40), start) << stored;
}

TEST(KeepTopNotifierTest, setAndSetTagsChangeOnlyTheirFields) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", overrideWith([](auto& o) {
        o.keepTags = QStringList{"a"};
        o.keepTopPinned = QStringList{"pin"};
        o.keepTopQuick = false;
        o.keepTopCountries = QStringList{"DE"};
        o.keepTop = 7;
        o.name = QStringLiteral("mine");
    })));
    // The row is fetched again for each call, so every call gets the profile as last saved.
    finish(fixture.notifier().setTags(fixture.profiles->rows.at("p1"), {"b", "c"}));
    auto stored = fixture.stored();
    EXPECT_EQ(stored.keepTags, (QStringList{"b", "c"}));
    EXPECT_EQ(stored.keepTop, 7);
    EXPECT_EQ(stored.keepTopQuick, false);
    EXPECT_EQ(stored.keepTopCountries, QStringList{"DE"});

    finish(fixture.notifier().set(fixture.profiles->rows.at("p1"), 10, QStringList{"FR"}, true));
    stored = fixture.stored();
    EXPECT_EQ(stored.keepTop, 10);
    // Setting a number must clear the hand-picked tags: keepsTop is false while they are present,
    // so a leftover list would override the new limit. Pins and the name are not part of the
    // choice and stay.
    EXPECT_FALSE(stored.keepTags.has_value());
    EXPECT_EQ(stored.keepTopPinned, QStringList{"pin"});
    EXPECT_EQ(stored.keepTopCountries, QStringList{"FR"});
    EXPECT_EQ(stored.keepTopQuick, true);
    EXPECT_EQ(stored.name, QStringLiteral("mine"));
    // Both saves were of the active profile: each reconnected it with the new override.
    ASSERT_EQ(fixture.connection().reconnects.size(), 2u);
    EXPECT_EQ(fixture.connection().reconnects.back()->userOverride()->keepTop, 10);
}

TEST(KeepTopNotifierTest, pinningSavesOnlyChanges) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", overrideWith([](auto& o) { o.keepTopPinned = QStringList{"a"}; })));
    const auto profile = fixture.profiles->rows.at("p1");
    // Pinning a pinned tag and unpinning an unknown one change nothing, so neither may save; a
    // save of the active profile would cost the user a reconnect.
    finish(fixture.notifier().setPinned(profile, "a", true));
    finish(fixture.notifier().setPinned(profile, "zz", false));
    EXPECT_TRUE(fixture.profiles->saves.empty());
    EXPECT_TRUE(fixture.connection().reconnects.empty());
    finish(fixture.notifier().setPinned(profile, "b", true));
    EXPECT_EQ(fixture.stored().keepTopPinned, (QStringList{"a", "b"}));
    // The profile variable was fetched before "b" was saved. Getting {"b"} here shows that the
    // change is applied to the stored override; working from the older list {"a"} would have left
    // it empty.
    finish(fixture.notifier().setPinned(profile, "a", false));
    EXPECT_EQ(fixture.stored().keepTopPinned, QStringList{"b"});
}

// Waking stores keepTop -1 and drops the tags, so that no proxy is held back. The row fetched
// before the wake is passed to restore, the whole override must come back equal, and the record is
// removed once it has served its purpose. Wake and restore each reconnect once.
TEST(KeepTopNotifierTest, wakeThenRestoreGivesBackTheOverride) {
    KeepTopFixture fixture;
    const auto before = overrideWith([](auto& o) {
        o.keepTop = 3;
        o.keepTags = QStringList{"a", "b"};
    });
    fixture.store(profileWith("p1", before));
    const auto opened = fixture.profiles->rows.at("p1");
    finish(fixture.notifier().wakeAll(opened));
    EXPECT_EQ(fixture.stored().keepTop, -1);
    EXPECT_FALSE(fixture.stored().keepTags.has_value());
    finish(fixture.notifier().restore(opened));
    EXPECT_EQ(fixture.stored(), before);
    EXPECT_EQ(fixture.connection().reconnects.size(), 2u);
    EXPECT_FALSE(fixture.prefs->get(KeepTopNotifier::wakeKey).has_value());
}

// The wake's record is what puts the tags back after a crash: when it cannot be stored, nothing is woken.
TEST(KeepTopNotifierTest, aWakeWhoseRecordCannotBeStoredWakesNothing) {
    KeepTopFixture fixture;
    const auto before = overrideWith([](auto& o) {
        o.keepTop = 3;
        o.keepTags = QStringList{"a"};
    });
    fixture.store(profileWith("p1", before));
    // Set after the profile is stored, so that the preference write is the only step that fails.
    // The record therefore has to be written before the override is touched.
    fixture.prefs->refuse = true;
    finish(fixture.notifier().wakeAll(fixture.profiles->rows.at("p1")));
    EXPECT_EQ(fixture.stored(), before);
    EXPECT_TRUE(fixture.connection().reconnects.empty());
    EXPECT_FALSE(fixture.prefs->get(KeepTopNotifier::wakeKey).has_value());
}

// A pin set from the details dialog while the hand-picking dialog is open is kept by its restore and by its result.
TEST(KeepTopNotifierTest, pinDuringTheDialogSurvivesRestoreAndSetTags) {
    for (const bool confirmed : {false, true}) {
        KeepTopFixture fixture;
        fixture.store(profileWith("p1", overrideWith([](auto& o) {
            o.keepTop = 4;
            o.keepTags = QStringList{"a"};
        })));
        // Fetched before the wake, so it carries keepTop 4 and tag "a" but not the later pin.
        // Writing this old override back whole would lose the pin, so only the fields the wake
        // replaced may be taken from it.
        const auto opened = fixture.profiles->rows.at("p1");
        finish(fixture.notifier().wakeAll(opened));
        finish(fixture.notifier().setPinned(fixture.profiles->rows.at("p1"), "pinned", true));
        if (confirmed)
            finish(fixture.notifier().setTags(opened, {"c"}));
        else
            finish(fixture.notifier().restore(opened));
        const auto stored = fixture.stored();
        EXPECT_EQ(stored.keepTopPinned, QStringList{"pinned"}) << confirmed;
        // The wake left -1 in the store. Confirming the dialog must bring back the earlier 4 along
        // with the new tags, not just write the tags on top of the woken state.
        EXPECT_EQ(stored.keepTop, 4) << confirmed;
        EXPECT_EQ(stored.keepTags, confirmed ? QStringList{"c"} : QStringList{"a"});
    }
}

TEST(KeepTopNotifierTest, overlappingSavesRunOneAfterAnother) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", std::nullopt));
    // Held saves keep the first pin unfinished while the second is already requested from the same
    // older row. If both built their list from that row, the later save would leave just one pin;
    // run in turn, they give {"a", "b"}.
    fixture.profiles->holdSaves = true;
    const auto profile = fixture.profiles->rows.at("p1");
    auto first = testsupport::probe(fixture.notifier().setPinned(profile, "a", true));
    auto second = testsupport::probe(fixture.notifier().setPinned(profile, "b", true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.profiles->heldCount() == 1; }));
    // Holding is switched off before the release; otherwise the second save would be held as well
    // and the wait below would run out.
    fixture.profiles->holdSaves = false;
    fixture.profiles->releaseOne();
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(fixture.stored().keepTopPinned, (QStringList{"a", "b"}));
}

// The run ended (killed) while the hand-picking dialog had the proxies woken: the next start puts the tags back.
TEST(KeepTopNotifierTest, startAfterAKillWhileWokenRestoresTheTags) {
    KeepTopFixture killed;
    killed.store(profileWith("p1", overrideWith([](auto& o) {
        o.keepTop = 8;
        o.keepTags = QStringList{"x", "y"};
    })));
    finish(killed.notifier().wakeAll(killed.profiles->rows.at("p1")));
    ASSERT_TRUE(killed.prefs->get(KeepTopNotifier::wakeKey).has_value());

    // Stands for the next start of the app. Only the profile rows and the preferences are carried
    // over, as these outlast a killed process; the notifier itself begins with no memory of the
    // wake.
    KeepTopFixture started(std::nullopt);
    started.profiles->rows = killed.profiles->rows;
    for (const auto& key : killed.prefs->keys())
        finish(started.prefs->set(key, *killed.prefs->get(key)));
    finish(started.notifier().restorePendingWake());
    EXPECT_EQ(started.stored().keepTags, (QStringList{"x", "y"}));
    EXPECT_EQ(started.stored().keepTop, 8);
    EXPECT_FALSE(started.prefs->get(KeepTopNotifier::wakeKey).has_value());
    EXPECT_TRUE(started.connection().reconnects.empty());
}

// A save that fails after the dialog woke the proxies (its result or its cancel) keeps the record of what the wake
// replaced: the next start still puts it back, instead of the hand-picked tags being gone with no way back.
TEST(KeepTopNotifierTest, aFailedSaveAfterAWakeKeepsTheRecordUntilASaveSucceeds) {
    for (const bool confirmed : {false, true}) {
        KeepTopFixture fixture;
        fixture.store(profileWith("p1", overrideWith([](auto& o) {
            o.keepTop = 5;
            o.keepTags = QStringList{"x"};
        })));
        const auto opened = fixture.profiles->rows.at("p1");
        finish(fixture.notifier().wakeAll(opened));
        // Failing begins after the wake, whose own save has to succeed for there to be something
        // to put back.
        fixture.profiles->failSaves = true;
        if (confirmed)
            finish(fixture.notifier().setTags(opened, {"c"}));
        else
            finish(fixture.notifier().restore(opened));
        EXPECT_TRUE(fixture.prefs->get(KeepTopNotifier::wakeKey).has_value()) << confirmed;

        fixture.profiles->failSaves = false;
        // The pending wake returns the profile to its state before the dialog. On the confirmed
        // pass this gives "x", not the "c" that failed to save: the record holds what was
        // replaced, not the user's new answer.
        finish(fixture.notifier().restorePendingWake());
        EXPECT_EQ(fixture.stored().keepTags, QStringList{"x"}) << confirmed;
        EXPECT_EQ(fixture.stored().keepTop, 5) << confirmed;
        EXPECT_FALSE(fixture.prefs->get(KeepTopNotifier::wakeKey).has_value()) << confirmed;
    }
}

TEST(KeepTopNotifierTest, failedSaveIsLoggedAndDoesNotReconnect) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", std::nullopt));
    fixture.profiles->failSaves = true;
    // finish also requires that no exception comes out, so the failed save has to be dealt with
    // inside set.
    finish(fixture.notifier().set(fixture.profiles->rows.at("p1"), 10));
    EXPECT_FALSE(fixture.stored().keepTop.has_value());
    EXPECT_TRUE(fixture.connection().reconnects.empty());
}

TEST(KeepTopNotifierTest, chooseOpensTheDialogAndAppliesItsAnswer) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", overrideWith([](auto& o) {
        o.keepTop = 50;
        o.keepTopQuick = false;
        o.keepTopCountries = QStringList{"DE"};
    })));
    // Regions and tags offered in the dialogs are read from this config, while the total shown is
    // the 40 passed to choose. That is why the dialog sees two countries but a count of 40.
    fixture.writeConfig("p1", R"({"outbounds": [{"tag": "a 🇩🇪", "type": "vless"}, {"tag": "b 🇫🇷", "type": "vless"}]})");
    fixture.dialogs().keepTopAnswer = KeepTopAnswer{{"FR"}, -2, true};
    finish(fixture.notifier().choose(fixture.profiles->rows.at("p1"), 40));
    ASSERT_EQ(fixture.dialogs().keepTopAsked.size(), 1u);
    const auto& asked = fixture.dialogs().keepTopAsked.front();
    // The stored 50 is not below the total of 40, so the dialog opens at 5, as in dialogStartKeep.
    // The other stored fields are handed over as they are.
    EXPECT_EQ(asked.keep, 5);
    EXPECT_FALSE(asked.quick);
    EXPECT_EQ(asked.selected, QStringList{"DE"});
    EXPECT_EQ(asked.count, 40);
    EXPECT_EQ(asked.countries.size(), 2u);
    EXPECT_EQ(fixture.stored().keepTop, -2);
    EXPECT_EQ(fixture.stored().keepTopCountries, QStringList{"FR"});

    // Keep 0: choose by hand; the dialog's tags are stored.
    fixture.dialogs().keepTopAnswer = KeepTopAnswer{{}, 0, true};
    fixture.dialogs().keepTagsAnswer = QStringList{"b 🇫🇷"};
    finish(fixture.notifier().choose(fixture.profiles->rows.at("p1"), 40));
    ASSERT_EQ(fixture.dialogs().keepTagsAsked.size(), 1u);
    // The second dialog lists the two proxies of the config, independent of the 40 passed in.
    EXPECT_EQ(fixture.dialogs().keepTagsAsked.front().size(), 2u);
    EXPECT_EQ(fixture.stored().keepTags, QStringList{"b 🇫🇷"});
}

TEST(KeepTopNotifierTest, pickWithoutProxiesOpensNothing) {
    KeepTopFixture fixture;
    fixture.store(profileWith("p1", std::nullopt));
    // Uses a probe directly because finish discards the result, and here the returned false
    // matters. No config was written for the profile, so there is nothing to pick from.
    auto picking = testsupport::probe(fixture.notifier().pick(fixture.profiles->rows.at("p1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return picking->done; }));
    EXPECT_EQ(picking->value, false);
    EXPECT_TRUE(fixture.dialogs().keepTagsAsked.empty());
}

#include "features/proxy/keep_top/keep_top_footer_state.h"

namespace {

// The first items run and the rest sleep. Delays are dealt from the front as well: working ones
// get 200, then failed ones 65000, then 0 for untested. So (120, 0, 30, 10) gives p0 to p29
// working, p30 to p39 failed and p40 to p119 untested.
OutboundItems manyItems(int running, int resting, int working = 0, int failed = 0) {
    OutboundItems items;
    for (int i = 0; i < running + resting; ++i) {
        auto* each = items.Add();
        each->set_tag("p" + std::to_string(i));
        each->set_resting(i >= running);
        each->set_url_test_delay(i < working ? 200 : i < working + failed ? 65000 : 0);
    }
    return items;
}

} // namespace

TEST(KeepTopFooterStateTest, scenarios) {
    using Mode = KeepTopFooterState::Mode;
    // Keep 5 of 120, 5 running.
    auto items = manyItems(5, 115);
    auto s = keepTopFooterState({5, {}, {}, 120, keepTopRunningCount(items), false, true}, items);
    EXPECT_TRUE(s.limited);
    EXPECT_EQ(s.bigNumber, 5);
    EXPECT_EQ(s.mode, Mode::top);
    EXPECT_EQ(s.sleeping, 115);
    // Only 3 of the 5 run: short, 117 asleep.
    items = manyItems(3, 117);
    s = keepTopFooterState({5, {}, {}, 120, 3, false, true}, items);
    EXPECT_EQ(s.mode, Mode::shortOf);
    EXPECT_EQ(s.target, 5);
    EXPECT_EQ(s.sleeping, 117);
    // Picking with 40 tested (30 working, 10 failed): 80 left to test, no sleeping or faster note.
    items = manyItems(120, 0, 30, 10);
    s = keepTopFooterState({5, {}, {}, 120, 120, true, true}, items);
    EXPECT_TRUE(s.pickingNow);
    EXPECT_EQ(s.bigNumber, 80);
    EXPECT_EQ(s.tested, (TestedCounts{10, 30}));
    EXPECT_EQ(s.sleeping, 0);
    // Keep -1 on 30: not limited but offered; "All".
    s = keepTopFooterState({-1, {}, {}, 30, 30, false, true}, manyItems(30, 0));
    EXPECT_FALSE(s.limited);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.bigNumber, 30);
    EXPECT_EQ(s.mode, Mode::all);
    // 4 proxies, nothing set: not offered, not shown; 15 with the default 5: Top 5.
    EXPECT_FALSE(keepTopFooterState({5, {}, {}, 4, 4, false, false}, manyItems(4, 0)).visible);
    EXPECT_EQ(keepTopFooterState({5, {}, {}, 15, 5, false, false}, manyItems(5, 10)).mode, Mode::top);
    // Keep 200 of 120: not limited; target 120, short when fewer run.
    s = keepTopFooterState({200, {}, {}, 120, 100, false, true}, manyItems(100, 20));
    EXPECT_FALSE(s.limited);
    EXPECT_EQ(s.target, 120);
    EXPECT_EQ(s.mode, Mode::shortOf);
    // Hand-picked tags with fewer running than the total.
    s = keepTopFooterState({5, {"DE"}, {"a"}, 120, 1, false, true}, manyItems(1, 119));
    EXPECT_EQ(s.mode, Mode::chosen);
    EXPECT_EQ(s.faster, 0);
}

TEST(KeepTopFooterStateTest, barSharesAndRetestMarks) {
    // One of 1000 would be 0.001 of the bar, so a nonzero share is raised to 0.025 to stay
    // visible. Zero running stays at 0, and a total of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(runBarShare(1, 1000), 0.025);
    EXPECT_DOUBLE_EQ(runBarShare(0, 1000), 0);
    EXPECT_DOUBLE_EQ(runBarShare(60, 120), 0.5);
    EXPECT_DOUBLE_EQ(runBarShare(5, 0), 0);
    auto items = manyItems(3, 0);
    // Only p0 has a test time later than its mark, so it is done. p1 and p2 are still waiting,
    // which makes 2, and "gone" matches no item and must not keep the count from reaching zero.
    items.Mutable(0)->mutable_url_test_time()->set_seconds(10);
    const QHash<QString, qint64> marks{{"p0", 0}, {"p1", 0}, {"p2", 0}, {"gone", 0}};
    EXPECT_EQ(retestLeft(marks, items), 2);
}

TEST(KeepTopCountsTest, regionMenuCandidates) {
    const std::vector<RegionCount> countries{{"BR", 4}, {"DE", 2}};
    // JP is selected but would not otherwise be listed, so it goes first. The profile's regions
    // follow by count, then common ones. GB is selected too, but already has a place among those
    // and is neither moved nor repeated.
    EXPECT_EQ(regionCandidates(countries, {"JP", "GB"}, ""),
              (QStringList{"JP", "BR", "DE", "GB", "FR", "US", "CA", "NL", "TR"}));
    EXPECT_TRUE(regionCandidates(countries, {}, "uk").contains("GB"));
    // A search matches codes and country names: the exact code DE leads, and BD is found through
    // its name. The list is capped at 30.
    const auto de = regionCandidates(countries, {}, "de");
    EXPECT_EQ(de.first(), "DE");
    EXPECT_TRUE(de.contains("BD")); // Bangladesh
    EXPECT_LE(de.size(), 30);
}
