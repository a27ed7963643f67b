/*
 * Drives the router through its navigations and checks the location, the page stacks, the way back
 * and the reported direction. Each branch has a stack of its own that survives while another
 * branch shows; pages outside the branches live on the root stack. A navigation is a task:
 * redirects are followed first, and exit hooks of pages about to leave can hold it up or refuse
 * it. Tests with hooks therefore start the task, advance a fake clock and then look at the result.
 */
#include "router/router.h"

#include "async/delay.h"
#include "fake_clock.h"
#include "task_probe.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;
using testsupport::probe;

namespace {

// Tests hang hooks and swap branches by index, so the order matters: home is branch 0, settings is
// branch 1, and within settings general is route 0 and rule is route 1.
RouteConfig shellConfig() {
    RouteConfig config;
    config.branches = {
        Route{"/home", "home", PageTransition::standard, {Route{"proxies", "proxies", PageTransition::fade}}},
        Route{"/settings", "settings", PageTransition::standard,
              {Route{"general", "general", PageTransition::slide},
               Route{"rule/:orderId", "rule", PageTransition::slide}}}};
    config.routes = {Route{"/intro", "intro"}};
    return config;
}

// For navigations that finish without waiting. A task held up by an exit hook fails the check here
// and counts as false; such a task has to be probed and the clock advanced.
bool run(QCoro::Task<bool> task) {
    const auto result = probe(std::move(task));
    EXPECT_TRUE(result->done);
    return result->value.value_or(false);
}

// Lists the stack from the bottom page to the one on top.
QStringList names(const std::vector<RoutePage>& stack) {
    QStringList result;
    for (const auto& page : stack)
        result << page.state.name;
    return result;
}

TEST(Router, keepsOneStackPerBranch) {
    Router router(shellConfig());
    ASSERT_TRUE(run(router.go(QStringLiteral("/settings/general"))));
    EXPECT_EQ(names(router.currentStack()), (QStringList{"settings", "general"}));
    // rule is a sibling of general, not its child. A push lays it over the page shown, while a go
    // would build the stack from the route's own parents.
    ASSERT_TRUE(run(router.pushNamed(QStringLiteral("rule"), {{QStringLiteral("orderId"), QStringLiteral("3")}})));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/rule/3"));

    ASSERT_TRUE(run(router.goBranch(0)));
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    // home was not shown before, so its stack begins with the root of the branch.
    EXPECT_EQ(names(router.currentStack()), (QStringList{"home"}));

    ASSERT_TRUE(run(router.goBranch(1)));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/rule/3"));
    EXPECT_EQ(names(router.branchStack(1)), (QStringList{"settings", "general", "rule"}));
    ASSERT_TRUE(run(router.pop()));
    EXPECT_EQ(router.location(), QStringLiteral("/settings/general"));
    ASSERT_TRUE(run(router.pop()));
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    EXPECT_FALSE(router.canPop());
    // The root page of a branch cannot be popped; the task ends with false and the page stays.
    EXPECT_FALSE(run(router.pop()));
}

TEST(Router, reportsTheDirectionOfEachNavigation) {
    Router router(shellConfig());
    QSignalSpy spy(&router, &Router::navigated);
    run(router.go(QStringLiteral("/settings")));
    run(router.go(QStringLiteral("/settings/general")));
    run(router.go(QStringLiteral("/settings")));
    run(router.goBranch(0));
    run(router.push(QStringLiteral("/home/proxies")));
    run(router.pop());
    run(router.go(QStringLiteral("/intro")));
    // Going deeper on the same stack is forward and going back up is back, also when go does it
    // rather than push or pop. The first visit to home through goBranch counts as replace; a
    // return to a kept stack reports branch, as the next test shows.
    const std::vector<NavigationKind> expected{NavigationKind::replace, NavigationKind::forward, NavigationKind::back,
                                               NavigationKind::replace, NavigationKind::forward, NavigationKind::back,
                                               NavigationKind::replace};
    ASSERT_EQ(spy.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(spy.at(qsizetype(i)).at(0).value<NavigationKind>(), expected[i]) << i;
    // intro lies outside the branches, so it shows on the root stack.
    EXPECT_FALSE(router.inShell());
    EXPECT_EQ(names(router.rootStack()), (QStringList{"intro"}));
}

// A page pushed from another branch goes back to that branch, whatever lies below it on its own stack; a page
// gone to (a link, the tray) goes back as before.
TEST(Router, backReturnsToTheBranchAPushCameFrom) {
    // Declared ahead of the router, because the hook in its config refers to the clock and the
    // counter.
    testsupport::FakeClock clock;
    int exits = 0;
    auto config = shellConfig();
    // The hook sits on general and takes a second of fake time, so leaving that page cannot finish
    // inside run().
    config.branches[1].routes[0].onExit = [&](RouteState) -> QCoro::Task<bool> {
        ++exits;
        co_await delay(clock, 1s);
        co_return true;
    };
    Router router(config);
    ASSERT_TRUE(run(router.go(QStringLiteral("/home/proxies"))));
    ASSERT_TRUE(run(router.push(QStringLiteral("/settings/general"))));
    // Pushing into a branch not yet shown puts the branch's root below the page.
    EXPECT_EQ(names(router.currentStack()), (QStringList{"settings", "general"}));
    EXPECT_TRUE(router.canGoBack());

    // The page leaves its stack (its hook asked first) and home shows again with the stack it kept.
    QSignalSpy spy(&router, &Router::navigated);
    auto back = probe(router.back());
    // Still waiting for the hook; nothing has advanced the clock.
    EXPECT_FALSE(back->done);
    clock.advance(1s);
    ASSERT_TRUE(back->done);
    EXPECT_TRUE(*back->value);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(router.currentBranch(), 0);
    EXPECT_EQ(router.location(), QStringLiteral("/home/proxies"));
    // general has left the settings stack, so a later visit to settings starts at its root.
    EXPECT_EQ(names(router.branchStack(1)), (QStringList{"settings"}));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<NavigationKind>(), NavigationKind::branch);

    // A branch root opened from elsewhere stays on its stack.
    ASSERT_TRUE(run(router.push(QStringLiteral("/settings"))));
    EXPECT_TRUE(router.canGoBack());
    // The settings root has no hook and does not leave its stack, so this back finishes at once.
    ASSERT_TRUE(run(router.back()));
    EXPECT_EQ(router.location(), QStringLiteral("/home/proxies"));
    EXPECT_EQ(names(router.branchStack(1)), (QStringList{"settings"}));

    // Gone to, the same page goes back to the page below it, then nowhere.
    ASSERT_TRUE(run(router.go(QStringLiteral("/settings/general"))));
    // The hook is asked here too, since general leaves its stack by this way as well.
    auto popping = probe(router.back());
    clock.advance(1s);
    ASSERT_TRUE(popping->done);
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    // go recorded no branch to return to, so the root of settings is the end of the way although
    // home still has its stack.
    EXPECT_FALSE(router.canGoBack());
    EXPECT_FALSE(run(router.back()));

    // A push within the branch goes back to the page it was pushed over, and that page to where it came from.
    ASSERT_TRUE(run(router.goBranch(0)));
    ASSERT_TRUE(run(router.push(QStringLiteral("/settings"))));
    ASSERT_TRUE(run(router.pushNamed(QStringLiteral("rule"), {{QStringLiteral("orderId"), QStringLiteral("2")}})));
    ASSERT_TRUE(run(router.back()));
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    ASSERT_TRUE(run(router.back()));
    EXPECT_EQ(router.location(), QStringLiteral("/home/proxies"));
}

// Five redirects are allowed and the sixth is an error.
TEST(Router, followsARedirectChainUpToTheLimit) {
    // "/r/N" redirects to "/r/N-1"; "/r/0" to the settings page.
    auto config = shellConfig();
    config.routes.push_back(Route{"/r/:n", "r"});
    config.redirect = [](const RouteState& state) -> std::optional<QString> {
        if (state.name != u"r")
            return std::nullopt;
        // Dereferencing is fine here: the name check above leaves just the route whose path has
        // ":n".
        const int n = state.pathParameter(QStringLiteral("n"))->toInt();
        return n == 0 ? QStringLiteral("/settings") : QStringLiteral("/r/%1").arg(n - 1);
    };
    Router router(config);
    // The chain runs from 4 through 3, 2, 1 and 0 to the settings page.
    ASSERT_TRUE(run(router.go(QStringLiteral("/r/4")))); // five redirects
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    EXPECT_FALSE(router.error());

    EXPECT_FALSE(run(router.go(QStringLiteral("/r/5")))); // six
    ASSERT_TRUE(router.error());
    // From 5 the fifth redirect reaches "/r/0", and the sixth, to the settings page, is refused.
    // The location stays at the last step reached.
    EXPECT_EQ(router.location(), QStringLiteral("/r/0"));
    EXPECT_EQ(names(router.branchStack(1)), (QStringList{"settings"})); // stacks untouched
}

TEST(Router, aRedirectLoopEndsAsAnError) {
    auto config = shellConfig();
    config.redirect = [](const RouteState& state) -> std::optional<QString> {
        // home leads to settings and everything else leads to home, so no location settles.
        return state.name == u"home" ? QStringLiteral("/settings") : QStringLiteral("/home");
    };
    Router router(config);
    EXPECT_FALSE(run(router.go(QStringLiteral("/home"))));
    EXPECT_TRUE(router.error());
}

TEST(Router, refreshRunsTheRedirectAgain) {
    bool gate = false;
    auto config = shellConfig();
    // The gate is captured by reference, so the same redirect answers differently once the flag is
    // flipped.
    config.redirect = [&gate](const RouteState& state) -> std::optional<QString> {
        if (!gate && state.name != u"intro")
            return QStringLiteral("/intro");
        if (gate && state.name == u"intro")
            return QStringLiteral("/home");
        return std::nullopt;
    };
    Router router(config);
    run(router.go(QStringLiteral("/settings")));
    EXPECT_EQ(router.location(), QStringLiteral("/intro"));
    gate = true;
    // Flipping the flag tells the router nothing; the redirect is asked again when refresh() is
    // called. It starts from "/intro", the location reached, so the way leads to home and not to
    // the settings first asked for.
    run(router.refresh());
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    EXPECT_TRUE(router.inShell());
}

TEST(Router, anUnknownLocationIsAnErrorUntilTheNextNavigation) {
    Router router(shellConfig());
    run(router.go(QStringLiteral("/home")));
    EXPECT_FALSE(run(router.go(QStringLiteral("/nowhere"))));
    EXPECT_TRUE(router.error());
    // The failed location is kept together with the error, which the next navigation that succeeds
    // clears.
    EXPECT_EQ(router.location(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(run(router.goNamed(QStringLiteral("nothing"))));
    EXPECT_TRUE(run(router.goNamed(QStringLiteral("home"))));
    EXPECT_FALSE(router.error());
}

TEST(Router, anExitHookCanRefuseAPopAfterAwaiting) {
    testsupport::FakeClock clock;
    bool allow = false;
    int asked = 0;
    auto config = shellConfig();
    // The state is taken by value, so it lives in the coroutine and outlasts the wait.
    config.branches[1].routes[1].onExit = [&](RouteState state) -> QCoro::Task<bool> {
        ++asked;
        EXPECT_EQ(state.pathParameter(QStringLiteral("orderId")), QStringLiteral("7"));
        co_await delay(clock, 1s);
        // Read after the wait, so the flag's value at the end of the delay decides.
        co_return allow;
    };
    Router router(config);
    run(router.go(QStringLiteral("/settings/rule/7")));

    auto refused = probe(router.pop());
    EXPECT_FALSE(refused->done);
    clock.advance(1s);
    ASSERT_TRUE(refused->done);
    EXPECT_FALSE(*refused->value);
    // A refusal leaves the page where it was and the task answers false.
    EXPECT_EQ(router.location(), QStringLiteral("/settings/rule/7"));

    // Switching branches keeps the page, so the hook is not asked.
    ASSERT_TRUE(run(router.go(QStringLiteral("/home"))));
    EXPECT_EQ(names(router.branchStack(1)), (QStringList{"settings", "rule"}));
    EXPECT_EQ(asked, 1);

    allow = true;
    // The settings stack still holds rule from before the switch. Going to its root takes that
    // page off, so the hook is asked even though home is the page shown.
    auto allowed = probe(router.go(QStringLiteral("/settings")));
    clock.advance(1s);
    ASSERT_TRUE(allowed->done);
    EXPECT_TRUE(*allowed->value);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));
    EXPECT_EQ(names(router.currentStack()), (QStringList{"settings"}));
}

TEST(Router, aNewerNavigationSupersedesOneWaitingForAHook) {
    testsupport::FakeClock clock;
    auto config = shellConfig();
    config.branches[1].routes[1].onExit = [&](RouteState) -> QCoro::Task<bool> {
        co_await delay(clock, 1s);
        co_return true;
    };
    Router router(config);
    run(router.go(QStringLiteral("/settings/rule/1")));
    // Starts to take rule off the stack and stops at the hook.
    auto first = probe(router.go(QStringLiteral("/settings")));
    // A switch to home keeps rule on its stack and asks no hook, so it finishes while the first is
    // still waiting.
    ASSERT_TRUE(run(router.go(QStringLiteral("/home/proxies"))));
    clock.advance(1s);
    ASSERT_TRUE(first->done);
    // The hook allowed the exit, but by then the navigation was out of date; it must end with
    // false and must not move the router away from the newer location.
    EXPECT_FALSE(*first->value);
    EXPECT_EQ(router.location(), QStringLiteral("/home/proxies"));
}

// A window crossing a width class switches tables: the page shown still goes back to the branch it came from.
TEST(Router, aNewTableKeepsTheWayBackOfTheShownPage) {
    Router router(shellConfig());
    run(router.go(QStringLiteral("/home")));
    // settings is branch 1 here and home, where the push came from, is branch 0.
    run(router.push(QStringLiteral("/settings/general")));
    auto other = shellConfig();
    std::swap(other.branches[0], other.branches[1]); // the same branches, in another order
    router.setConfig(other);
    EXPECT_EQ(router.location(), QStringLiteral("/settings/general"));
    ASSERT_TRUE(router.canGoBack());
    ASSERT_TRUE(run(router.back()));
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    // home has moved from index 0 to 1, so the way back must follow the branch itself and not its
    // old number.
    EXPECT_EQ(router.currentBranch(), 1);
}

TEST(Router, aNewTableResolvesTheCurrentLocationAgain) {
    Router router(shellConfig());
    run(router.go(QStringLiteral("/settings/general")));
    QSignalSpy changed(&router, &Router::configChanged);
    auto narrow = shellConfig();
    // Without home, settings moves to index 0, and the location shown must be found again at its
    // new place.
    narrow.branches.erase(narrow.branches.begin());
    router.setConfig(narrow);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(router.branchCount(), 1);
    EXPECT_EQ(router.currentBranch(), 0);
    EXPECT_EQ(names(router.currentStack()), (QStringList{"settings", "general"}));
}

} // namespace
