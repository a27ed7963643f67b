/*
 * Checks that the widget view follows the router: it asks a builder for a page per route state,
 * shows the top page, and keeps the pages of a hidden branch alive. Pages that come or go are
 * covered by a transition overlay while animations are on. The tests navigate the router and look
 * at the view's current page, and the slide offset is checked on its own as plain arithmetic.
 */
#include "widgets/router_view.h"

#include "widgets/page_transition.h"

#include "task_probe.h"
#include "wait.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace platform;

namespace {

RouteConfig viewShellConfig() {
    RouteConfig config;
    config.branches = {Route{"/home", "home"},
                       Route{"/settings", "settings", PageTransition::standard,
                             {Route{"general", "general", PageTransition::slide,
                                    {Route{"detail", "detail", PageTransition::fade}}}}}};
    config.routes = {Route{"/intro", "intro"}};
    return config;
}

// Checks that the task has finished and ignores its answer, as an unknown location ends with false
// and is still worth showing.
void runToEnd(QCoro::Task<bool> task) {
    EXPECT_TRUE(testsupport::probe(std::move(task))->done);
}

// The order of the members matters: the view refers to the router, and its builder counts in
// built, so both have to exist before the view and outlive it.
struct RouterViewTest : ::testing::Test {
    Router router{viewShellConfig()};
    int built = 0;
    RouterView view{router, [this](const RouteState& state) -> QWidget* {
                        ++built;
                        if (state.name == u"intro")
                            return nullptr;
                        // The route name doubles as the object name, by which shown() tells the
                        // pages apart.
                        auto* label = new QLabel(state.name);
                        label->setObjectName(state.name);
                        return label;
                    }};

    QString shown() const { return view.currentPage() ? view.currentPage()->objectName() : QString(); }
};

TEST_F(RouterViewTest, showsTheTopPageAndKeepsBranchPagesAlive) {
    view.setAnimationsEnabled(false);
    runToEnd(router.go(QStringLiteral("/settings/general")));
    EXPECT_EQ(shown(), QStringLiteral("general"));
    // Becomes null when the widget is deleted, so the pointer can be checked after the pop.
    QPointer<QWidget> general = view.currentPage();

    runToEnd(router.goBranch(0));
    EXPECT_EQ(shown(), QStringLiteral("home"));
    runToEnd(router.goBranch(1));
    EXPECT_EQ(view.currentPage(), general.data());
    // settings, general and home make three; coming back to settings built nothing new.
    EXPECT_EQ(built, 3);

    runToEnd(router.pop());
    EXPECT_EQ(shown(), QStringLiteral("settings"));
    // The popped page need not be gone when the task ends, so its deletion is waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return general.isNull(); }));
    EXPECT_EQ(view.branchHost(1)->count(), 1);
}

TEST_F(RouterViewTest, showsAnEmptyCanvasForUnknownLocationsAndMissingPages) {
    view.setAnimationsEnabled(false);
    runToEnd(router.go(QStringLiteral("/nowhere")));
    EXPECT_EQ(shown(), QStringLiteral("unknownLocation"));
    runToEnd(router.go(QStringLiteral("/intro")));
    ASSERT_NE(view.currentPage(), nullptr);
    // The builder gave null for intro, so the view has to supply a page of its own with a filled
    // background.
    EXPECT_TRUE(view.currentPage()->autoFillBackground());
}

TEST_F(RouterViewTest, animatesPagesThatComeAndGo) {
    view.resize(400, 300);
    view.show();
    runToEnd(router.go(QStringLiteral("/settings")));
    // The first page has nothing to slide over and appears without an overlay.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("pageTransition")), nullptr);
    runToEnd(router.push(QStringLiteral("/settings/general")));
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("pageTransition")), nullptr);
    // Wait for the overlay to go; otherwise the check after the pop could find the one left from
    // the push.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view.findChild<QWidget*>(QStringLiteral("pageTransition")) == nullptr; }));
    runToEnd(router.pop());
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("pageTransition")), nullptr);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view.findChild<QWidget*>(QStringLiteral("pageTransition")) == nullptr; }));
}

TEST(PageTransitionOverlay, slidesFromTheTrailingEdgeMirroredForRightToLeft) {
    struct Case {
        double value;
        Qt::LayoutDirection direction;
        double offset;
    };
    // The offset is the part of the width still to travel: at 0.25 it is 0.75 * 400 = 300, and
    // negative for right to left.
    for (const auto& c : {Case{0.0, Qt::LeftToRight, 400}, Case{0.25, Qt::LeftToRight, 300},
                          Case{1.0, Qt::LeftToRight, 0}, Case{0.0, Qt::RightToLeft, -400},
                          Case{0.25, Qt::RightToLeft, -300}, Case{1.0, Qt::RightToLeft, 0}})
        EXPECT_DOUBLE_EQ(PageTransitionOverlay::slideOffset(c.value, 400, c.direction), c.offset)
            << c.value << " " << int(c.direction);
    EXPECT_EQ(PageTransitionOverlay::forwardDuration.count(), 150);
    EXPECT_EQ(PageTransitionOverlay::reverseDuration.count(), 100);
}

} // namespace
