/*
 * Exercises the route rule list and its file route_rule.proto: how stored rules merge with the
 * built-in ones, how edits change the list, and what a failing write or an unreadable file does.
 * open() places an optional file and only then listens to the provider, so the first build sees
 * that file. Edits go through rules(), after which now() gives the list in memory and onDisk()
 * parses the file afresh. Both pass through shape(), so a list_order that is out of step with the
 * positions fails either way.
 */
#include "../settings/options_test_support.h"
#include "features/route_rules/builtin_rule.h"
#include "features/route_rules/rules_notifier.h"
#include "features/settings/data/config_options.h"
#include "korvanecore/route_rule_factory.h"
#include "stored_text.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <string_view>

namespace {

using testsupport::storedText;

using optionstest::OptionsFixture;

config::Rule userRule(const char* name, bool enabled = true) {
    auto rule = makeRule(config::proxy, {.name = QString::fromLatin1(name), .domainSuffixes = {"example.org"}});
    rule.set_enabled(enabled);
    return rule;
}

config::Rule storedBuiltin(const char* name, bool enabled) {
    // Only a name and a switch are set, with no conditions, so content found on such a rule after
    // a load must have come from the built-in definition.
    config::Rule rule;
    rule.set_name(name);
    rule.set_enabled(enabled);
    return rule;
}

// "name:on" per rule, and whether each list_order is its position.
QStringList shape(const RouteRuleList& list) {
    QStringList out;
    // Edits address rules by list_order, so a gap or a repeat left by an insert, delete or move
    // would make a later call hit the wrong rule.
    for (qsizetype i = 0; i < list.rules.size(); ++i) {
        const auto& r = list.rules[i];
        EXPECT_EQ(r.list_order(), static_cast<quint32>(i));
        out << QString::fromStdString(r.name()) + (r.enabled() ? QStringLiteral(":on") : QStringLiteral(":off"));
    }
    return out;
}

class RulesStore : public ::testing::Test {
protected:
    // stored seeds the preferences. fileRules reach the disk only when writeFile is true, so a
    // plain open() means a first start with no file at all.
    void open(QMap<QString, StoredValue> stored = {}, QList<config::Rule> fileRules = {}, bool writeFile = false) {
        fixture = std::make_unique<OptionsFixture>(std::move(stored));
        if (writeFile) {
            // The file closes at the end of this block, which flushes it before the provider is
            // first built below.
            QFile file(fixture->path("route_rule.proto"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(makeRouteRule(fileRules).SerializeAsString()));
        }
        keep = fixture->container->listen(rulesNotifierProvider, [](const RouteRuleList&) {});
    }

    RulesNotifier& rules() { return fixture->container->notifier(rulesNotifierProvider); }
    QStringList now() { return shape(fixture->container->read(rulesNotifierProvider)); }
    bool fileExists() const { return QFile::exists(fixture->path("route_rule.proto")); }
    QStringList onDisk() const {
        QFile file(fixture->path("route_rule.proto"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        config::RouteRule message;
        EXPECT_TRUE(message.ParseFromString(file.readAll().toStdString()));
        return shape({{message.rules().begin(), message.rules().end()}});
    }

    std::unique_ptr<OptionsFixture> fixture;
    // Declared after fixture, so it is destroyed first and lets go of the provider while the
    // container still exists.
    platform::Subscription keep;
};

const QStringList baseThree{"builtin:bypassLan:on", "builtin:systemDirect:off", "builtin:blockAds:off"};

TEST_F(RulesStore, FirstStartHoldsTheBuiltinRulesWithoutWriting) {
    open();
    EXPECT_EQ(now(), baseThree);
    EXPECT_FALSE(fileExists());
}

TEST_F(RulesStore, RegionAddsAndDropsTheRegionRule) {
    open({{"region", storedText("ir")}}, {userRule("mine")}, true);
    EXPECT_EQ(now(), (baseThree + QStringList{"builtin:bypassRegion:on", "mine:on"}));
    // Leaving ir for other takes the region rule out and also saves the list: the file, which held
    // only mine, now has the three built-in rules too.
    OptionsFixture::run(fixture->container->notifier(ConfigOptions::region).update(Region::other));
    EXPECT_EQ(now(), baseThree + QStringList{"mine:on"});
    EXPECT_EQ(onDisk(), now());
    OptionsFixture::run(fixture->container->notifier(ConfigOptions::region).update(Region::cn));
    EXPECT_EQ(now(), (QStringList{"builtin:bypassRegion:on"} + baseThree + QStringList{"mine:on"}));
}

TEST_F(RulesStore, StoredOrderSwitchesAndLegacyNamesSurviveTheMerge) {
    // Two entries name blockAds: the first sets place and switch (on), the later one (off) is
    // dropped. appleDirect is taken as systemDirect and keeps its stored place and its on, though
    // systemDirect is off by default. Six entries thus become five.
    open({}, {storedBuiltin("builtin:blockAds", true), userRule("a"), storedBuiltin("builtin:bypassLan", false),
              storedBuiltin("builtin:appleDirect", true), storedBuiltin("builtin:blockAds", false), userRule("b", false)},
         true);
    EXPECT_EQ(now(), (QStringList{"builtin:blockAds:on", "a:on", "builtin:bypassLan:off", "builtin:systemDirect:on",
                                  "b:off"}));
    // Stored built-in rules take the current content.
    EXPECT_EQ(fixture->container->read(rulesNotifierProvider).rules[0].rule_sets_size(), 6);
}

TEST_F(RulesStore, EditingOperations) {
    open({}, {userRule("a"), userRule("b")}, true);
    auto& store = rules();
    // The rule arrives switched off, yet addRule puts it at the top switched on.
    store.addRule(userRule("new", false));
    EXPECT_EQ(now(), (QStringList{"new:on"} + baseThree + QStringList{"a:on", "b:on"}));
    // Positions are now new 0, the built-in rules 1 to 3, a 4 and b 5. The copy of a lands right
    // behind it at 5, switched off, and the return value is the copy's position.
    EXPECT_EQ(store.duplicateRule(4), 5u);
    EXPECT_EQ(now().mid(4, 2), (QStringList{"a:on", "a (2):off"}));
    // A copy of a built-in rule loses the builtin: prefix and so counts as a user rule, as
    // builtinRuleOf shows for the bare name.
    EXPECT_EQ(store.duplicateRule(3), 4u);
    EXPECT_EQ(now()[4], QStringLiteral("blockAds:off"));
    store.updateEnabled(false, 0);
    store.deleteRule(1);
    EXPECT_EQ(now(), (QStringList{"new:off", "builtin:systemDirect:off", "builtin:blockAds:off", "blockAds:off",
                                  "a:on", "a (2):off", "b:on"}));
    EXPECT_EQ(onDisk(), now());
    EXPECT_THROW(store.updateEnabled(true, 99), std::out_of_range);
}

TEST_F(RulesStore, ReorderCountsPositionsBeforeTheMove) {
    struct Case {
        int from, to;
        QStringList expected;
    };
    // The target names a gap in the list as it stands before the move. Moving 0 to 3 aims behind
    // the last of three rules, so the rule ends at index 2 once its old place closes.
    const Case cases[] = {
        {0, 3, {"builtin:systemDirect:off", "builtin:blockAds:off", "builtin:bypassLan:on"}},
        {2, 0, {"builtin:blockAds:off", "builtin:bypassLan:on", "builtin:systemDirect:off"}},
        {1, 1, baseThree},
    };
    for (const auto& c : cases) {
        open();
        rules().reorder(c.from, c.to);
        EXPECT_EQ(now(), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(onDisk(), c.expected);
    }
}

TEST_F(RulesStore, DuplicateOfAMissingRuleWritesNothing) {
    open();
    EXPECT_EQ(rules().duplicateRule(42), 42u);
    EXPECT_FALSE(fileExists());
}

TEST_F(RulesStore, DeletedBuiltinRuleComesBackAfterAReset) {
    open();
    rules().deleteRule(0);
    EXPECT_EQ(now(), baseThree.mid(1));
    rules().resetRules();
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(now(), baseThree);
    rules().resetRules(); // no file: keeps the list
    EXPECT_EQ(now(), baseThree);
}

TEST_F(RulesStore, UnreadableFileIsMovedAsideAndTheBuiltinsServe) {
    fixture = std::make_unique<OptionsFixture>();
    {
        QFile file(fixture->path("route_rule.proto"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xff\xff\xff\xff garbage");
    }
    keep = fixture->container->listen(rulesNotifierProvider, [](const RouteRuleList&) {});
    EXPECT_EQ(now(), baseThree);
    EXPECT_FALSE(fileExists());
    EXPECT_TRUE(QFile::exists(fixture->path("route_rule.proto.broken")));
    // The option set still builds, so the user can connect.
    EXPECT_EQ((*fixture->container->read(ConfigOptions::singboxConfigOptions).routeRule)["rules"].size(), 3u);
    rules().addRule(userRule("fresh"));
    EXPECT_EQ(onDisk(), now());
}

TEST_F(RulesStore, LastChangeIsTheOneOnDisk) {
    open();
    for (int i = 0; i < 20; ++i)
        rules().addRule(userRule(std::to_string(i).c_str()));
    // Read without any wait: the write is finished when addRule returns. Each new rule goes on
    // top, so the twentieth, named 19, leads the list.
    EXPECT_EQ(onDisk(), now());
    EXPECT_EQ(now().front(), QStringLiteral("19:on"));
    QDir dir(fixture->dir.path());
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList{"route_rule.proto"});
}

// A write that fails reaches the caller of each editing operation; the list shown is the one asked for.
TEST_F(RulesStore, AFailedWriteReachesTheCaller) {
    open();
    rules().addRule(userRule("kept"));
    // The file's place is taken by a folder: the atomic replace can no longer happen.
    ASSERT_TRUE(QFile::remove(fixture->path("route_rule.proto")));
    ASSERT_TRUE(QDir().mkdir(fixture->path("route_rule.proto")));
    const auto firstOrder = fixture->container->read(rulesNotifierProvider).rules.front().list_order();
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"addRule", [&] { rules().addRule(userRule("new")); }},
        {"updateEnabled", [&] { rules().updateEnabled(false, firstOrder); }},
        {"reorder", [&] { rules().reorder(0, 2); }},
        {"duplicateRule", [&] { rules().duplicateRule(firstOrder); }},
        {"deleteRule", [&] { rules().deleteRule(firstOrder); }},
    };
    for (const auto& [name, operation] : operations) {
        // Only std::runtime_error is caught. A wrong position would give std::out_of_range, which
        // is a logic_error, and would fail the test instead of passing for a write error.
        try {
            operation();
            ADD_FAILURE() << name << " reported success";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(std::string_view(error.what()).starts_with("could not write ")) << name << ": " << error.what();
        }
    }
}

TEST(BuiltinRule, KeysAndLegacyName) {
    EXPECT_EQ(builtinRuleKey(BuiltinRule::blockAds), QStringLiteral("builtin:blockAds"));
    EXPECT_EQ(builtinRuleOf(storedBuiltin("builtin:appleDirect", true)), BuiltinRule::systemDirect);
    EXPECT_FALSE(builtinRuleOf(storedBuiltin("blockAds", true)));
    const auto lan = builtinRuleContent(BuiltinRule::bypassLan);
    EXPECT_EQ(lan.ip_cidrs_size(), 12);
    EXPECT_EQ(builtinRuleContent(BuiltinRule::systemDirect).domain_suffixes_size(), 11);
    EXPECT_TRUE(QString::fromStdString(builtinRuleContent(BuiltinRule::bypassRegion).rule_sets(0))
                    .endsWith(QStringLiteral("rule-set/country/geosite-{region}.srs")));
}

} // namespace
