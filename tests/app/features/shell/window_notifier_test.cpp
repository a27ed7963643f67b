/*
 * Checks how the window notifier restores, shows, saves and quits the window, using the fixture's
 * fake window, tray, store and clock. A test seeds the stored preferences, lets built() run the
 * start-up to its end, and then compares the fake window's fields and its ordered list of calls.
 * Whatever should influence the start-up has to be set before built(); later changes only affect
 * later calls such as saveWindowState(). The geometry rules are also called directly, without a
 * fixture.
 */
#include "core/preferences/preferences.h"
#include "features/window/window_geometry.h"
#include "features/window/window_notifier.h"
#include "shell_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;
using shelltest::ShellFixture;

namespace {

// Runs the provider's future to completion, so on return the window has been placed and either
// shown or kept hidden. The notifier belongs to the container, so the reference must not outlive
// the fixture.
WindowNotifier& built(ShellFixture& f) {
    f.run(f.container->future(windowNotifierProvider));
    return f.container->notifier(windowNotifierProvider);
}

} // namespace

TEST(WindowNotifierTest, aFirstRunShowsTheDefaultSizeCentredWithoutFocus) {
    ShellFixture f;
    built(f);
    EXPECT_TRUE(f.window->prepared);
    EXPECT_EQ(f.window->size(), QSizeF(868, 668));
    EXPECT_TRUE(f.window->centered);
    EXPECT_EQ(f.window->minimum, QSizeF(368, 568));
    EXPECT_FALSE(f.window->maximized);
    EXPECT_TRUE(f.window->visible);
    EXPECT_EQ(f.window->focuses, 0);
    // The whole list is compared, so an extra setPosition or maximize during start-up would fail
    // here as well.
    EXPECT_EQ(f.window->calls, (QStringList{"prepare", "show"}));
}

TEST(WindowNotifierTest, aStoredPositionIsRestoredOnlyWhenTheWindowLiesOnOneDisplay) {
    // The only display's visible area starts at y = 32; the window is 800 x 600.
    struct Case {
        const char* name;
        QPointF position;
        bool restored;
    };
    // The cases bracket a tolerance of 10 px. A top of 27 is 5 px above 32 and passes, while 21 is
    // 11 px above and fails. A right edge at 1130 + 800 = 1930 is 10 px past 1920 and passes,
    // while 1931 fails.
    for (const Case& c : {Case{"inside", {100, 100}, true}, Case{"5 px above the visible area", {100, 27}, true},
                          Case{"11 px above it", {100, 21}, false}, Case{"10 px past the right edge", {1130, 100}, true},
                          Case{"11 px past the right edge", {1131, 100}, false},
                          Case{"straddling two displays", {1500, 100}, false}}) {
        ShellFixture f({{QStringLiteral("window_size"), StoredValue(QStringLiteral("800,600"))},
                        {QStringLiteral("window_position"),
                         StoredValue(QString::number(c.position.x()) + u',' + QString::number(c.position.y()))}});
        // The second display starts at x = 1920, so a window reaching from 1500 to 2300 touches
        // both and fits neither. Fitting on the two taken together does not count.
        f.window->screens.append(DisplayArea{QPointF(1920, 0), QSizeF(1920, 1080)});
        built(f);
        // A rejected position is dropped as a whole: the window is centred instead of being moved
        // to the nearest place that fits.
        EXPECT_EQ(f.window->centered, !c.restored) << c.name;
        EXPECT_EQ(f.window->calls.contains(QStringLiteral("setPosition")), c.restored) << c.name;
        if (c.restored) {
            EXPECT_EQ(f.window->position(), c.position) << c.name;
        }
    }
}

TEST(WindowNotifierTest, displaysWithoutAKnownAreaAreSkipped) {
    const QList<DisplayArea> displays{DisplayArea{std::nullopt, QSizeF(4000, 4000)},
                                      DisplayArea{QPointF(0, 0), std::nullopt},
                                      DisplayArea{QPointF(0, 0), QSizeF(1000, 800)}};
    EXPECT_TRUE(window_geometry::fitsOnADisplay({10, 10}, {800, 600}, displays));
    // The window would end at 10 + 2000 = 2010 on a display 1000 wide. The 4000 x 4000 display has
    // no position, so its size must not make the window fit.
    EXPECT_FALSE(window_geometry::fitsOnADisplay({10, 10}, {2000, 600}, displays));
    EXPECT_FALSE(window_geometry::fitsOnADisplay({10, 10}, {800, 600}, {}));
}

TEST(WindowNotifierTest, damagedGeometryGivesTheDefaultsNeverAStuckStart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QMap<QString, StoredValue> stored;
        QSizeF size;
    };
    // Values that cannot be used fall back to 868 x 668, but a readable size that is too small is
    // raised to the minimum: 100 x 100 becomes 368 x 568. None of the cases holds a usable
    // position, so all of them end centred.
    for (const Case& c :
         {Case{"text for a size", {{"window_size", StoredValue(QStringLiteral("wide"))}}, {868, 668}},
          Case{"a number where text belongs", {{"window_size", StoredValue(qint64(12))}}, {868, 668}},
          Case{"absurd numbers", {{"window_size", StoredValue(QStringLiteral("1e300,1e300"))}}, {868, 668}},
          Case{"negative", {{"window_size", StoredValue(QStringLiteral("-5,600"))}}, {868, 668}},
          Case{"below the minimum", {{"window_size", StoredValue(QStringLiteral("100,100"))}}, {368, 568}},
          Case{"text for a position", {{"window_position", StoredValue(QStringLiteral("left,top"))}}, {868, 668}},
          Case{"an absurd position", {{"window_position", StoredValue(QStringLiteral("1e12,5"))}}, {868, 668}}}) {
        ShellFixture f(c.stored);
        built(f);
        EXPECT_EQ(f.window->size(), c.size) << c.name;
        EXPECT_TRUE(f.window->centered) << c.name;
        EXPECT_TRUE(f.window->visible) << c.name;
    }
    // Comparisons with NaN are false, so a range check written as a rejection of too small or too
    // large would let it pass. That is why it has its own check.
    EXPECT_FALSE(window_geometry::usableSize({nan, 600}));
    EXPECT_FALSE(window_geometry::usablePosition(QPointF(nan, 0)));
}

TEST(WindowNotifierTest, aSilentStartKeepsTheWindowHiddenAndMaximizesItOnItsFirstShowOnly) {
    ShellFixture f({{QStringLiteral("silent_start"), StoredValue(true)},
                    {QStringLiteral("window_maximized"), StoredValue(true)}});
    auto& notifier = built(f);
    EXPECT_FALSE(f.window->visible);
    EXPECT_FALSE(f.window->maximized);
    // The stored maximized flag is not applied to a hidden window; it stays pending until the
    // first show.
    EXPECT_TRUE(notifier.pendingMaximize());

    f.run(notifier.show());
    EXPECT_TRUE(f.window->visible);
    EXPECT_TRUE(f.window->maximized);
    EXPECT_EQ(f.window->focuses, 1);
    EXPECT_FALSE(notifier.pendingMaximize());

    // As if the user had restored the window. Showing it again must respect that, so the count of
    // maximize calls stays at 1.
    f.window->maximized = false;
    f.run(notifier.hide());
    f.run(notifier.show());
    EXPECT_FALSE(f.window->maximized);
    EXPECT_EQ(f.window->calls.count(QStringLiteral("maximize")), 1);
}

TEST(WindowNotifierTest, aSilentStartWithoutATrayShowsTheWindowAnyway) {
    ShellFixture f({{QStringLiteral("silent_start"), StoredValue(true)},
                    {QStringLiteral("window_maximized"), StoredValue(true)}});
    // A hidden window could not be brought back without a tray, so silent_start is overruled and
    // the maximized flag is applied during start-up. This has to be set before built().
    f.tray->available = false;
    built(f);
    EXPECT_TRUE(f.window->visible);
    EXPECT_TRUE(f.window->maximized);
}

TEST(WindowNotifierTest, savingStoresTheGeometryButOnlyTheFlagWhileMaximized) {
    ShellFixture f({{QStringLiteral("window_size"), StoredValue(QStringLiteral("900,700"))},
                    {QStringLiteral("window_position"), StoredValue(QStringLiteral("40,50"))}});
    auto& notifier = built(f);
    f.window->maximized = true;
    // While maximized, the window's own numbers describe the filled screen. Storing them would
    // lose the 900 x 700 at 40,50 that the window should return to.
    f.window->size_ = QSizeF(1920, 1048);
    f.window->position_ = QPointF(0, 32);
    f.run(notifier.saveWindowState());
    EXPECT_EQ(f.store->get(QStringLiteral("window_maximized")), StoredValue(true));
    EXPECT_EQ(f.store->get(QStringLiteral("window_size")), StoredValue(QStringLiteral("900,700")));
    EXPECT_EQ(f.store->get(QStringLiteral("window_position")), StoredValue(QStringLiteral("40,50")));

    f.window->maximized = false;
    f.window->size_ = QSizeF(1000, 750.5);
    f.window->position_ = QPointF(12, 34);
    f.run(notifier.saveWindowState());
    EXPECT_EQ(f.store->get(QStringLiteral("window_maximized")), StoredValue(false));
    // Whole numbers are written with one decimal, so 1000 becomes 1000.0, while 750.5 stays as it
    // is.
    EXPECT_EQ(f.store->get(QStringLiteral("window_size")), StoredValue(QStringLiteral("1000.0,750.5")));
    EXPECT_EQ(f.store->get(QStringLiteral("window_position")), StoredValue(QStringLiteral("12.0,34.0")));

    // Where the position cannot be read (Wayland) the stored one stays.
    f.window->position_.reset();
    f.run(notifier.saveWindowState());
    EXPECT_EQ(f.store->get(QStringLiteral("window_position")), StoredValue(QStringLiteral("12.0,34.0")));
}

TEST(WindowNotifierTest, showOrHideTogglesAndHidingLeavesTheTaskBar) {
    ShellFixture f;
    auto& notifier = built(f);
    // Start-up has already shown the window, so the first toggle hides it.
    f.run(notifier.showOrHide());
    EXPECT_FALSE(f.window->visible);
    EXPECT_TRUE(f.window->skipTaskbar);
    f.run(notifier.showOrHide());
    EXPECT_TRUE(f.window->visible);
    EXPECT_FALSE(f.window->skipTaskbar);
    // Start-up takes no focus, so the one focus comes from the second toggle.
    EXPECT_EQ(f.window->focuses, 1);
}

TEST(WindowNotifierTest, quittingAbortsWithinTwoSecondsThenRemovesTheTrayBeforeTheWindow) {
    for (const bool hangs : {false, true}) {
        ShellFixture f;
        auto& notifier = built(f);
        // In the second round the abort does not finish by itself, which leaves the time limit as
        // the only way for exit() to go on.
        f.connection().holdAbort = hangs;
        // Starts exit() without blocking on it, so the test can move the clock while it is still
        // waiting.
        const auto quitting = testsupport::probe(notifier.exit());
        // The clock may only be moved once the abort has been requested; advancing it sooner could
        // happen before the time limit has begun to run.
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().aborts == 1; })) << hangs;
        if (hangs) {
            // At 1999 ms the tray and the window must still be there. One more millisecond
            // completes the 2000 and lets the quit proceed.
            f.clock.advance(1999ms);
            QCoreApplication::processEvents();
            EXPECT_FALSE(f.tray->destroyed);
            EXPECT_EQ(f.window->quits, 0);
            f.clock.advance(1ms);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return quitting->done; })) << hangs;
        EXPECT_TRUE(f.tray->destroyed) << hangs;
        EXPECT_EQ(f.window->quits, 1) << hangs;
        EXPECT_EQ(f.window->calls.last(), QStringLiteral("destroy"));
        // Finishes the held abort, so nothing is left waiting on it when the fixture is destroyed.
        f.connection().heldAbort->offer(platform::unit);
    }
}
