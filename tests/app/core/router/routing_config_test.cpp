/*
 * Checks the route tables built from two flags, and then a live router that uses them. The first
 * tests are plain calls: they flatten a table and compare names, paths and transitions, or run the
 * back rule over a list of cases. The later ones share a provider container over an in-memory
 * store. There the router starts on a loading table, a reported breakpoint brings the real one,
 * and only then are there branches to navigate. Redirects may finish later, so many results are
 * polled for.
 */
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/adaptive_layout/back_rule.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/app_router/helper/active_breakpoint_notifier.h"
#include "core/router/app_router/routing_config_notifier.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "task_probe.h"
#include "wait.h"

#include <QSet>
#include <gtest/gtest.h>

using platform::PageTransition;
using platform::Route;
using platform::RouteTable;

namespace {

// Every route of a table, by name, with its full path template and transition.
struct Row {
    QString path;
    PageTransition transition;
};

// Walks the tree depth first. A path with a leading slash is taken as it stands, any other is
// joined to its parent's full path: a child "logs" under "/settings" is recorded as
// "/settings/logs", while "/logs" stays "/logs".
void collect(const std::vector<Route>& routes, const QString& parent, QHash<QString, Row>& rows, int& count) {
    for (const auto& route : routes) {
        const QString path = route.path.startsWith(u'/') ? route.path : parent + u'/' + route.path;
        // The name is the key, so a second route of the same name would replace the first here,
        // while count still goes up by one for it.
        rows.insert(route.name, {path, route.transition});
        ++count;
        collect(route.routes, path, rows, count);
    }
}

QStringList namesOf(const std::vector<Route>& routes) {
    QStringList names;
    for (const auto& route : routes)
        names << route.name;
    return names;
}

TEST(RouteTableShape, followsTheTwoFlags) {
    const struct {
        bool isMobile;
        bool showProfiles;
        QStringList branches;
        int routes;
        const char* profileDetails; // empty: absent
        const char* profiles;       // empty: absent
        const char* logs;
        const char* about;
    } cases[] = {
        {true, false, {"home", "settings"}, 18, "/home/profile-details/:id", "/home/profiles", "/settings/logs",
         "/settings/about"},
        // Mobile widths never show the profiles branch, whatever is stored: the list opens over home.
        {true, true, {"home", "settings"}, 18, "/home/profile-details/:id", "/home/profiles", "/settings/logs",
         "/settings/about"},
        {false, false, {"home", "settings", "logs", "about"}, 16, "", "", "/logs", "/about"},
        {false, true, {"home", "profiles", "settings", "logs", "about"}, 18, "/profiles/profile-details/:id",
         "/profiles", "/logs", "/about"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mobile " << c.isMobile << " profiles " << c.showProfiles);
        const auto config = buildRouteConfig(c.isMobile, c.showProfiles, {}, {});
        EXPECT_EQ(namesOf(config.branches), c.branches);
        EXPECT_EQ(branchNames(c.isMobile, c.showProfiles), c.branches);
        EXPECT_EQ(namesOf(config.routes), QStringList{QStringLiteral("intro")});
        EXPECT_EQ(config.redirectLimit, 5);
        // Within one table every name is unique.
        EXPECT_TRUE(RouteTable(config).problems().isEmpty()) << RouteTable(config).problems().join(u", ").toStdString();

        QHash<QString, Row> rows;
        int count = 0;
        collect(config.branches, {}, rows, count);
        collect(config.routes, {}, rows, count);
        EXPECT_EQ(count, c.routes);
        // For a name missing from the table, value() gives a default Row. Its null path compares
        // equal to the empty string that marks an absent route, so one line serves both cases.
        EXPECT_EQ(rows.value(QStringLiteral("profileDetails")).path, QString::fromLatin1(c.profileDetails));
        EXPECT_EQ(rows.value(QStringLiteral("profiles")).path, QString::fromLatin1(c.profiles));
        EXPECT_EQ(rows.value(QStringLiteral("logs")).path, QString::fromLatin1(c.logs));
        EXPECT_EQ(rows.value(QStringLiteral("about")).path, QString::fromLatin1(c.about));
        EXPECT_EQ(rows.value(QStringLiteral("genericList")).path,
                  QStringLiteral("/settings/routing-options/rule/:orderId/generic-list/:ruleEnum"));
        EXPECT_EQ(rows.value(QStringLiteral("packageNames")).path,
                  QStringLiteral("/settings/routing-options/rule/:orderId/package-names"));
        EXPECT_EQ(rows.value(QStringLiteral("appList")).path, QStringLiteral("/settings/routing-options/app-list"));
        EXPECT_EQ(rows.value(QStringLiteral("chainOptions")).path, QStringLiteral("/settings/chain-options"));
        EXPECT_EQ(rows.value(QStringLiteral("intro")).path, QStringLiteral("/intro"));

        // Branch roots and the introduction come in the standard way, the rest fade or slide.
        EXPECT_EQ(rows.value(QStringLiteral("home")).transition, PageTransition::standard);
        EXPECT_EQ(rows.value(QStringLiteral("intro")).transition, PageTransition::standard);
        EXPECT_EQ(rows.value(QStringLiteral("proxies")).transition, PageTransition::fade);
        EXPECT_EQ(rows.value(QStringLiteral("rule")).transition, PageTransition::slide);
        EXPECT_EQ(rows.value(QStringLiteral("logs")).transition,
                  c.isMobile ? PageTransition::slide : PageTransition::standard);
        // A default Row has a transition too, one that says nothing about a real route, so tables
        // without this page skip the check.
        if (c.profileDetails[0]) {
            EXPECT_EQ(rows.value(QStringLiteral("profileDetails")).transition, PageTransition::fade);
        }
    }
}

TEST(RouteTableShape, theLoadingTableHasOneEmptyHomeAndNoRedirect) {
    // config is a plain reference and is used after the pointer from this call is gone, so the
    // test relies on the object staying alive. The next line checks that a second call gives the
    // same object.
    const auto& config = *loadingConfig();
    EXPECT_EQ(&config, loadingConfig().get());
    EXPECT_TRUE(config.branches.empty());
    ASSERT_EQ(config.routes.size(), 1u);
    EXPECT_EQ(config.routes[0].path, QStringLiteral("/home"));
    EXPECT_EQ(config.routes[0].name, QStringLiteral("home"));
    EXPECT_FALSE(config.redirect);
    EXPECT_EQ(config.redirectLimit, 5);
}

TEST(RouteTableShape, branchPositionsAndRuleIds) {
    // Positions count from 0 in the branch list of the given flags. On a wide window with profiles
    // the list starts home, profiles, settings, so settings is 2; without them about is 3. On
    // mobile logs is no branch and gives -1.
    EXPECT_EQ(getIndexOfBranch(true, false, QStringLiteral("settings")), 1);
    EXPECT_EQ(getIndexOfBranch(false, true, QStringLiteral("settings")), 2);
    EXPECT_EQ(getIndexOfBranch(false, false, QStringLiteral("about")), 3);
    EXPECT_EQ(getIndexOfBranch(true, false, QStringLiteral("logs")), -1);

    const RouteTable table(buildRouteConfig(false, true, {}, {}));
    const auto idOf = [&](const char* location) {
        const auto match = table.match(*platform::RouteLocation::parse(QString::fromLatin1(location)));
        return ruleOrderId(match.states.back());
    };
    EXPECT_EQ(idOf("/settings/routing-options/rule/3"), 3);
    EXPECT_EQ(idOf("/settings/routing-options/rule/new"), std::nullopt);
    EXPECT_EQ(idOf("/settings/routing-options/rule/3x"), std::nullopt);
    // The deepest page here is package-names, yet the id of the rule above it is still found, and
    // a minus sign is accepted.
    EXPECT_EQ(idOf("/settings/routing-options/rule/-2/package-names"), -2);
}

// A page to go back to wins whatever the branch, as the first two rows show. With none, another
// branch leads home first, and the application is left from home or from outside the shell.
TEST(BackRule, perBranch) {
    const struct {
        bool canGoBack;
        int branch;
        int home;
        BackAction expected;
    } cases[] = {
        {true, 1, 0, BackAction::goBack},
        {true, 0, 0, BackAction::goBack},
        {false, 0, 0, BackAction::leaveApplication},
        {false, 1, 0, BackAction::goHomeBranch},   // settings on mobile
        {false, 3, 0, BackAction::goHomeBranch},   // logs on desktop
        {false, -1, 0, BackAction::leaveApplication}, // the introduction, outside the shell
    };
    for (const auto& c : cases)
        EXPECT_EQ(backAction(c.canGoBack, c.branch, c.home), c.expected) << c.canGoBack << " " << c.branch;
}

// The rule editor's state: rules listed in `edited` have unsaved edits.
class FakeRuleEdits : public RuleEditSession {
public:
    // save() does not take a rule out of this set, so a rule stays edited for the whole test and a
    // second save of it would show up in saved.
    QSet<int> edited;
    QList<int> saved;
    bool isEdited(int orderId) override { return edited.contains(orderId); }
    QCoro::Task<bool> save(int orderId) override {
        saved << orderId;
        co_return true;
    }
};

// Records the toasts instead of showing them.
class Toasts : public ScaffoldMessenger {
public:
    QStringList shown;
    QList<NotificationType> types;
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType type) override {
        shown << message;
        types << type;
    }
};

class AppRouting : public ::testing::Test {
protected:
    AppRouting() {
        // The stored flag says the introduction is done, so the router goes to home instead. There
        // is no profile, and a test fills edits before it navigates.
        store = std::make_shared<MemoryKeyValueStore>(
            QMap<QString, StoredValue>{{QStringLiteral("intro_completed"), StoredValue(true)}});
        container = std::make_unique<platform::ProviderContainer>(std::vector{
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(hasAnyProfileProvider, platform::AsyncValue<bool>::data(false)),
            platform::overrideWithValue(ruleEditSessionProvider, std::shared_ptr<RuleEditSession>(edits))});
    }

    platform::Router& router() { return *container->read(appRouterNotifierProvider); }
    void report(Breakpoints breakpoint) { container->notifier(activeBreakpointNotifierProvider).update(breakpoint); }
    bool go(const char* location) {
        // The probe records the end of the task and its value. If the wait runs out, value is
        // empty and the result is false, with a failed expectation but no abort of the test.
        const auto probe = testsupport::probe(router().go(QString::fromLatin1(location)));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        return probe->value.value_or(false);
    }
    // For moves that the router makes by itself, where there is no task to wait for. A timeout
    // gives false, so callers wrap it in ASSERT_TRUE.
    bool settled(const char* location) {
        return testsupport::waitUntil([&] { return router().location() == QString::fromLatin1(location); });
    }

    std::shared_ptr<FakeRuleEdits> edits = std::make_shared<FakeRuleEdits>();
    std::shared_ptr<MemoryKeyValueStore> store;
    std::unique_ptr<platform::ProviderContainer> container;
};

TEST_F(AppRouting, theTableFollowsTheWidthClass) {
    const auto table = [&] { return container->read(routingConfigNotifierProvider); };
    // No breakpoint has been reported yet, so there is no width to build a table for.
    EXPECT_TRUE(table().isLoading());
    report(Breakpoints::desktop);
    EXPECT_EQ(table().isMobile, false);
    EXPECT_FALSE(table().showProfiles);
    report(Breakpoints::tablet);
    EXPECT_EQ(table().isMobile, false);
    report(Breakpoints::mobile);
    EXPECT_EQ(table().isMobile, true);
    EXPECT_EQ(namesOf(table().config->branches), (QStringList{"home", "settings"}));
}

TEST_F(AppRouting, startsOnTheEmptyHomeAndSwitchesToTheRealTableWithTheSplashRemoval) {
    int realTables = 0;
    // Set before a breakpoint is reported, since the report is what brings the real table.
    container->notifier(appRouterNotifierProvider).onRealTable = [&] { ++realTables; };
    // "/" matches nothing in the loading table: the unknown-location view goes home after its frame.
    ASSERT_TRUE(settled("/home"));
    EXPECT_FALSE(router().inShell());
    EXPECT_EQ(router().branchCount(), 0);

    report(Breakpoints::desktop);
    // Checked without a wait: the branches are in place when report() returns, while the callback
    // may come later and is polled for. The four are home, settings, logs and about, as no
    // profiles branch is shown.
    EXPECT_EQ(router().branchCount(), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return realTables == 1; }));
    EXPECT_TRUE(router().inShell());
    EXPECT_EQ(router().location(), QStringLiteral("/home"));
}

TEST_F(AppRouting, theIntroductionGateAndItsCompletionRefreshTheRouter) {
    // The fixture's store already marks the introduction as done, so an empty store takes its
    // place. The container has to be built again, since the old one holds the first store.
    store = std::make_shared<MemoryKeyValueStore>();
    container = std::make_unique<platform::ProviderContainer>(std::vector{
        platform::overrideWithValue(sharedPreferencesProvider,
                                    platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
        platform::overrideWithValue(hasAnyProfileProvider, platform::AsyncValue<bool>::data(true))});
    QStringList imports;
    container->notifier(routingConfigNotifierProvider).onImportLink = [&](const QString& link) { imports << link; };
    report(Breakpoints::mobile);
    ASSERT_TRUE(settled("/intro"));
    EXPECT_FALSE(router().inShell());

    // A link with "&" and "#" waits in the introduction's location.
    const QString link = QStringLiteral("korvane://import/https://h.test/s?a=1&b=2#My Name");
    // Unescaped, "&" would start a second query parameter and "#" the fragment, and the link would
    // lose its end. Storing the link is followed by a refresh so that the router takes notice of
    // it.
    container->read(pendingLinkProvider)->store(link);
    container->notifier(appRouterNotifierProvider).refresh();
    ASSERT_TRUE(testsupport::waitUntil([&] { return router().location().startsWith(u"/intro?url="); }));
    EXPECT_TRUE(imports.isEmpty());

    // No refresh() here: the change of the preference must move the router by itself.
    const auto done = testsupport::probe(container->notifier(Preferences::introCompleted).update(true));
    ASSERT_TRUE(settled("/home"));
    EXPECT_TRUE(router().inShell());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !imports.isEmpty(); }));
    EXPECT_EQ(imports, QStringList{link});
}

TEST_F(AppRouting, chainOptionsNeedAStoredProfileOnWideWindows) {
    report(Breakpoints::desktop);
    ASSERT_TRUE(settled("/home"));
    // The fixture has no profile, so the move is redirected to /settings. The result of go() is
    // left aside, as the location tells where it ended.
    go("/settings/chain-options");
    EXPECT_EQ(router().location(), QStringLiteral("/settings"));
    // An unknown location shows the empty canvas, then goes home.
    go("/nowhere");
    ASSERT_TRUE(settled("/home"));
    EXPECT_FALSE(router().error());
}

TEST_F(AppRouting, leavingTheRuleEditorSavesOnlyANumericEditedRule) {
    Toasts toasts;
    container->read(appScaffoldMessengerKeyProvider)->attach(&toasts);
    edits->edited = {3};
    report(Breakpoints::desktop);
    ASSERT_TRUE(settled("/home"));

    // "new" and "x" give no rule id, 4 is a number but has no edits, and 3 is both numeric and
    // edited, so it is the only one of the four to be saved on leaving.
    const char* rules[] = {"/settings/routing-options/rule/new", "/settings/routing-options/rule/4",
                           "/settings/routing-options/rule/x", "/settings/routing-options/rule/3"};
    for (const char* rule : rules) {
        ASSERT_TRUE(go(rule)) << rule;
        ASSERT_TRUE(go("/settings/routing-options")) << rule;
    }
    EXPECT_EQ(edits->saved, QList<int>{3});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toasts.shown.isEmpty(); }));
    EXPECT_EQ(toasts.shown, QStringList{QStringLiteral("Changes saved automatically")});
    EXPECT_EQ(toasts.types, QList<NotificationType>{NotificationType::success});
    // Going deeper keeps the rule page: nothing is saved.
    ASSERT_TRUE(go("/settings/routing-options/rule/3"));
    ASSERT_TRUE(go("/settings/routing-options/rule/3/package-names"));
    // Rule 3 still counts as edited, so a save on the way down would make this list 3, 3.
    EXPECT_EQ(edits->saved, QList<int>{3});
}

} // namespace
