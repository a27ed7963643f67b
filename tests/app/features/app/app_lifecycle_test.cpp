/*
 * Checks how Qt's application state and the window's presence become one lifecycle state, when
 * ambient motion may run, and when a listener reports a resume. The first two are plain functions
 * tested on separate inputs. The listener remembers what came before, so its test feeds one
 * sequence in a fixed order.
 */
#include "features/app/app_lifecycle.h"

#include "core/logger/logging.h"

#include <gtest/gtest.h>

namespace {

// Several conditions can hold at once, and the rows fix which one wins. Suspended gives paused
// even with a hidden window, hidden on either side beats active, and having no window gives
// detached although the application is active.
TEST(AppLifecycle, mapsTheApplicationStateAndTheWindow) {
    const struct {
        Qt::ApplicationState state;
        WindowPresence window;
        AppLifecycleState expected;
    } cases[] = {
        {Qt::ApplicationActive, WindowPresence::shown, AppLifecycleState::resumed},
        {Qt::ApplicationInactive, WindowPresence::shown, AppLifecycleState::inactive},
        {Qt::ApplicationActive, WindowPresence::hidden, AppLifecycleState::hidden},
        {Qt::ApplicationInactive, WindowPresence::hidden, AppLifecycleState::hidden},
        {Qt::ApplicationHidden, WindowPresence::shown, AppLifecycleState::hidden},
        {Qt::ApplicationSuspended, WindowPresence::shown, AppLifecycleState::paused},
        {Qt::ApplicationSuspended, WindowPresence::hidden, AppLifecycleState::paused},
        {Qt::ApplicationActive, WindowPresence::none, AppLifecycleState::detached},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lifecycleStateOf(c.state, c.window), c.expected) << int(c.state) << " " << int(c.window);
}

TEST(AppLifecycle, ambientMotionNeedsAFocusedSeenWindowAndBattery) {
    using S = AppLifecycleState;
    // The one combination that allows motion; each line below changes a single argument of it.
    EXPECT_TRUE(ambientMotionAllowed(true, true, false, S::resumed));
    EXPECT_FALSE(ambientMotionAllowed(false, true, false, S::resumed));
    EXPECT_FALSE(ambientMotionAllowed(true, false, false, S::resumed));
    EXPECT_FALSE(ambientMotionAllowed(true, true, true, S::resumed));
    EXPECT_FALSE(ambientMotionAllowed(true, true, false, S::inactive));
}

TEST(AppLifecycle, resumesOnStartAndAfterHiddenOrPausedOnly) {
    LogRoot root;
    Logging logging(root);
    logging.start();
    int resumes = 0;
    // The logger is tied to the local root, so its lines land in the ring that is read at the end.
    LifecycleListener listener([&] { ++resumes; }, Logger(QStringLiteral("app.App"), &root));

    // resumes is the running total after the step. In the last four steps the pause is remembered
    // through the inactive state that follows it, so the total goes from 2 to 3.
    const struct {
        AppLifecycleState state;
        int resumes;
    } steps[] = {
        {AppLifecycleState::resumed, 1}, // the first resumed state, right after start-up
        {AppLifecycleState::inactive, 1},
        {AppLifecycleState::resumed, 1}, // inactive and back: no
        {AppLifecycleState::hidden, 1},
        {AppLifecycleState::resumed, 2},
        {AppLifecycleState::resumed, 2}, // the same state again is no change
        {AppLifecycleState::inactive, 2},
        {AppLifecycleState::paused, 2},
        {AppLifecycleState::inactive, 2},
        {AppLifecycleState::resumed, 3},
    };
    for (const auto& step : steps) {
        listener.handle(step.state);
        EXPECT_EQ(resumes, step.resumes) << name(step.state).toStdString();
    }
    QStringList lines;
    for (const auto& record : logging.ring().view(LogCategory::app, LoggingLevel::all))
        lines << record.message;
    // Ten steps give nine lines, because the repeated resumed state is not logged.
    EXPECT_EQ(lines, (QStringList{"app state: resumed", "app state: inactive", "app state: resumed",
                                  "app state: hidden", "app state: resumed", "app state: inactive",
                                  "app state: paused", "app state: inactive", "app state: resumed"}));
}

} // namespace
