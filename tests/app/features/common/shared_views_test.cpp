#include "features/common/shared_view_rules.h"
#include "features/common/widget/shared_views.h"
#include "screenshots.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(SharedViewRules, marqueeRestsMovesAndComesBack) {
    const double overflow = 60; // 2 s of travel at 30 px/s
    struct Case {
        qint64 ms;
        double offset;
    };
    const Case cases[] = {
        {0, 0},      {1999, 0},   {2000, 0},   {3000, 30},  {4000, 60},  // rest, then to the end
        {5999, 60},  {6000, 60},  {7000, 30},  {8000, 0},                // rest at the end, then back
        {10000, 0},  {11000, 30},                                        // the next cycle
    };
    for (const auto& c : cases)
        EXPECT_NEAR(marqueeOffset(c.ms, overflow), c.offset, 0.01) << c.ms;
    EXPECT_EQ(marqueeOffset(5000, 0), 0); // a text that fits never moves
    EXPECT_EQ(marqueeOffset(5000, -3), 0);
}

TEST(SharedViewRules, uniqueKeysDropRepeatedKeys) {
    using Keys = std::vector<std::optional<char>>;
    // A, B, A in quick succession: the older A goes while the new A comes in.
    EXPECT_EQ(uniqueKeysLayout<char>('A', Keys{'A', 'B'}), (std::vector<std::size_t>{1}));
    // Children without key always stay; of two equal previous keys the newer stays.
    EXPECT_EQ(uniqueKeysLayout<char>(std::nullopt, Keys{'B', std::nullopt, 'B'}), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(uniqueKeysLayout<char>('C', Keys{'A', 'B'}), (std::vector<std::size_t>{0, 1}));
}

TEST(SharedViews, textScrollOnlyWhenItOverflows) {
    CustomTextScroll::setAnimated(false);
    CustomTextScroll fits(u"short"_s);
    fits.resize(400, fits.sizeHint().height());
    EXPECT_EQ(fits.overflow(), 0);
    EXPECT_EQ(fits.sizeHint().height(), fits.fontMetrics().height());
    CustomTextScroll longer(u"a rather long line of text that cannot fit in forty pixels"_s);
    longer.resize(40, 20);
    EXPECT_GT(longer.overflow(), 100);
}

TEST(SharedViews, menuItemsWithDividersAndDisabledEntries) {
    QWidget anchor;
    int taps = 0;
    AdaptiveMenu menu({{u"Edit"_s, AppIcons::icon(Glyph::edit), std::nullopt, true, [&taps] { ++taps; }, u"edit"_s},
                       {u"Share"_s, AppIcons::icon(Glyph::share), Glyph::check, false, {}, u"share"_s},
                       {u"Delete"_s, AppIcons::icon(Glyph::deleteOutline), std::nullopt, true, [&taps] { ++taps; }, u"delete"_s}},
                      &anchor);
    const auto actions = menu.menu()->actions();
    ASSERT_EQ(actions.size(), 5); // a divider after the first and after the last
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[0]->objectName(), u"edit"_s);
    EXPECT_TRUE(actions[2]->property("trailingGlyph").isValid());
    EXPECT_FALSE(actions[0]->property("trailingGlyph").isValid());
    actions[0]->trigger();
    EXPECT_EQ(taps, 1);
    // New items replace the old ones.
    menu.setItems({{u"Only"_s, QIcon(), std::nullopt, false, [&taps] { taps += 10; }, u"only"_s}});
    ASSERT_EQ(menu.menu()->actions().size(), 1);
    menu.menu()->actions()[0]->trigger();
    EXPECT_EQ(taps, 11);
}

// Mended: a menu opened from the window's trailing edge (home's menu button) reached past the window by the part
// of its width the button did not cover; it is kept inside the window, then inside the screen.
TEST(SharedViewRules, menusOpenUnderTheirAnchorInsideTheWindowAndTheScreen) {
    const QRect screen(0, 0, 1920, 1040); // the available area: a panel below
    const QRect window(400, 100, 1000, 760);
    const QSize menu(220, 180);
    struct Case {
        const char* what;
        QRect anchor;
        bool rtl;
        QPoint expected;
    };
    const Case cases[] = {
        {"from the leading edge", QRect(420, 120, 40, 40), false, QPoint(420, 160)},
        {"a button at the window's right edge", QRect(1350, 108, 40, 40), false, QPoint(1400 - 220, 148)},
        {"right to left: from the anchor's right edge", QRect(1350, 108, 40, 40), true, QPoint(1390 - 220, 148)},
        {"right to left at the window's left edge", QRect(404, 108, 40, 40), true, QPoint(400, 148)},
        {"no room below: above the anchor", QRect(420, 900, 40, 40), false, QPoint(420, 900 - 180)},
        {"a window wider than the screen's right", QRect(1880, 120, 30, 30), false, QPoint(1920 - 220, 150)},
    };
    for (const Case& c : cases) {
        const QRect wide = c.anchor.x() > 1800 ? QRect(1000, 100, 1000, 760) : window;
        EXPECT_EQ(adaptiveMenuPosition(c.anchor, menu, wide, screen, c.rtl), c.expected) << c.what;
    }
}

} // namespace
