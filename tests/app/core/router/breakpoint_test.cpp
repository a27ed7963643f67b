/*
 * Checks how a width is sorted into mobile, tablet or desktop, and how a reported class reaches
 * the providers' listeners. The first test builds Breakpoint values straight from widths at and
 * just below the limits. The second drives the notifier through a container and watches two
 * listeners, one on the class itself and one on the is-mobile answer derived from it.
 */
#include "core/router/app_router/helper/active_breakpoint_notifier.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A limit belongs to the wider class: 599.9 is mobile but 600 is tablet. NaN, which compares false
// with any number, must land in desktop.
TEST(Breakpoint, classifiesWidthsAtTheLimits) {
    const struct {
        double width;
        Breakpoints expected;
        const char* text;
    } cases[] = {
        {0, Breakpoints::mobile, "Breakpoint{name: mobile, width: 0.0}"},
        {599.9, Breakpoints::mobile, "Breakpoint{name: mobile, width: 599.9}"},
        {600, Breakpoints::tablet, "Breakpoint{name: tablet, width: 600.0}"},
        {839.9, Breakpoints::tablet, "Breakpoint{name: tablet, width: 839.9}"},
        {840, Breakpoints::desktop, "Breakpoint{name: desktop, width: 840.0}"},
        {std::numeric_limits<double>::quiet_NaN(), Breakpoints::desktop, "Breakpoint{name: desktop, width: NaN}"},
    };
    for (const auto& c : cases) {
        const Breakpoint breakpoint(c.width);
        EXPECT_EQ(breakpoint.activeBreakpoint(), c.expected) << c.width;
        EXPECT_EQ(breakpoint.isMobile(), c.expected == Breakpoints::mobile) << c.width;
        EXPECT_EQ(breakpoint.toString(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(toString(Breakpoints::tablet), QStringLiteral("Breakpoints.tablet"));
}

TEST(ActiveBreakpointNotifier, isMobileFollowsTheReportedClassAndRepeatsChangeNothing) {
    platform::ProviderContainer container;
    std::vector<std::optional<bool>> seen;
    auto subscription = container.listen(
        isMobileBreakpointProvider, [&](std::optional<bool> next) { seen.push_back(next); },
        {.fireImmediately = true});
    int changes = 0;
    auto counting = container.listen(activeBreakpointNotifierProvider,
                                     [&](std::optional<Breakpoints>) { ++changes; });
    auto& notifier = container.notifier(activeBreakpointNotifierProvider);
    notifier.update(Breakpoints::desktop);
    notifier.update(Breakpoints::desktop);
    notifier.update(Breakpoints::tablet);
    notifier.update(Breakpoints::mobile);
    notifier.update(Breakpoints::mobile);
    EXPECT_EQ(changes, 3);
    // Null comes from fireImmediately, before any update. Desktop gives false, tablet is still
    // false and so reports nothing, and mobile gives true.
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{std::nullopt, false, true}));
}

} // namespace
