/*
 * Checks the toasts that float over a window: their margins, display times, buttons and
 * replacement. The tests show toasts through the notification controller and look at the result on
 * the host, whose current toast is null once it has gone. Both work from one provider container in
 * which a fake clock is put, so display times are stepped to the millisecond. The fixture turns
 * animations off, which makes showing and leaving take effect within the call; the one test about
 * animations turns them on and waits on the event loop instead.
 */
#include "core/logger/logger.h"
#include "core/notification/app_snack_bar.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/snack_bar_host.h"
#include "core/utils/clock_provider.h"

#include "fake_clock.h"
#include "wait.h"

#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ToastTest : public ::testing::Test {
protected:
    ToastTest() {
        SnackBarHost::setAnimationsEnabled(false);
        window.resize(600, 700);
        window.show();
    }
    // The switch is static, so it is put back for whatever test runs next in this process.
    ~ToastTest() override { SnackBarHost::setAnimationsEnabled(true); }

    // The order of these members is their lifetime: the window goes first and takes its child, the
    // host, with it, then the container, then the clock whose address the container was given.
    testsupport::FakeClock clock;
    platform::ProviderContainer container{{platform::overrideWithValue(clockProvider, &clock)}};
    QWidget window;
    SnackBarHost* host = new SnackBarHost(container, &window);
    InAppNotificationController& toasts() { return *container.read(inAppNotificationControllerProvider); }
    // Answers a null string when no toast is shown, so a comparison fails instead of following a
    // null pointer.
    QString shownMessage() const { return host->current() ? host->current()->messageLabel()->text() : QString(); }
};

// The rows fit a toast 480 wide in the middle with at least 16 on each side: (600 - 480) / 2 = 60
// and (1000 - 480) / 2 = 260, while 500 would leave 10 and gets 16, and 512 leaves exactly 16.
TEST(ToastLayout, marginsDurationsAndColours) {
    const struct {
        double width;
        int side;
    } margins[] = {{600, 60}, {500, 16}, {480, 16}, {512, 16}, {1000, 260}, {0, 16}};
    for (const auto& m : margins)
        EXPECT_EQ(toast_layout::sideMargin(m.width), m.side) << m.width;
    EXPECT_EQ(toast_layout::displayTime(true), 8s);
    EXPECT_EQ(toast_layout::displayTime(false), 4s);
    EXPECT_EQ(toast_layout::colorOf(NotificationType::info), QColor(0x47AFFF));
    EXPECT_EQ(toast_layout::colorOf(NotificationType::error), QColor(0xFF3A30));
    EXPECT_EQ(toast_layout::colorOf(NotificationType::success), QColor(0x32BC32));
    EXPECT_EQ(toString(NotificationType::success), QStringLiteral("NotificationType.success"));
}

TEST_F(ToastTest, floatsOverTheBottomWithTheWindowsMargins) {
    const struct {
        int width;
        int side;
        // The gap under the toast depends on the width too: 92 in the 500 wide window, 16 in the
        // wider ones.
        int bottom;
    } cases[] = {{600, 60, 16}, {500, 16, 92}, {1200, 360, 16}};
    for (const auto& c : cases) {
        window.resize(c.width, 700);
        toasts().showInfoToast(QStringLiteral("Copied"));
        ASSERT_NE(host->current(), nullptr);
        const QRect area = host->geometry();
        EXPECT_EQ(area.left(), c.side) << c.width;
        EXPECT_EQ(area.width(), c.width - 2 * c.side) << c.width;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a gap of 16 in
        // a height of 700 means bottom() is 683, and 700 - 683 - 1 = 16.
        EXPECT_EQ(700 - area.bottom() - 1, c.bottom) << c.width;
    }
    // Only with the variable set is a picture saved, of the last case, 1200 wide.
    if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty())
        window.grab().save(QDir(dir).filePath(QStringLiteral("toast.png")));
}

TEST_F(ToastTest, staysItsDisplayTimeAndNotWhileHovered) {
    const struct {
        bool withAction;
        std::chrono::milliseconds time;
    } cases[] = {{false, 4s}, {true, 8s}};
    for (const auto& c : cases) {
        bool pressed = false;
        if (c.withAction)
            toasts().showSuccessToast(QStringLiteral("Saved"), ToastAction{QStringLiteral("OPEN"), [&] { pressed = true; }});
        else
            toasts().showErrorToast(QStringLiteral("Failed"));
        AppSnackBar* toast = host->current();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->hasAction(), c.withAction);
        // A toast has either an action or a close button, not both.
        EXPECT_EQ(toast->closeButton() != nullptr, !c.withAction);
        if (toast->closeButton()) {
            // The button exists from the start but is hidden until the pointer is over the toast.
            // isVisibleTo asks about the button relative to the toast, whatever the state of the
            // window.
            EXPECT_FALSE(toast->closeButton()->isVisibleTo(toast));
            toast->setHovered(true);
            EXPECT_TRUE(toast->closeButton()->isVisibleTo(toast));
            toast->setHovered(false);
        }

        clock.advance(c.time - 1ms);
        EXPECT_EQ(host->current(), toast);
        // Hovering holds it however long; leaving gives the full time again.
        toast->setHovered(true);
        clock.advance(60s);
        EXPECT_EQ(host->current(), toast);
        toast->setHovered(false);
        // The time starts over in full: the 4 s toast outlives another 3999 ms and goes with the
        // millisecond after.
        clock.advance(c.time - 1ms);
        EXPECT_EQ(host->current(), toast);
        clock.advance(1ms);
        EXPECT_EQ(host->current(), nullptr);
        // Running out of time must not count as pressing the action.
        EXPECT_FALSE(pressed);
    }
}

TEST_F(ToastTest, theActionRunsAndSendsTheToastAway) {
    bool pressed = false;
    toasts().showSuccessToast(QStringLiteral("Saved"), ToastAction{QStringLiteral("OPEN"), [&] { pressed = true; }});
    ASSERT_NE(host->current(), nullptr);
    // click() runs the callback before it returns, and without animations the toast has left by
    // then as well.
    host->current()->actionButton()->click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(host->current(), nullptr);
}

// The toast widget is kept and becomes the new toast: nothing of the one before stays (kind, button, time).
TEST_F(ToastTest, aNewToastReplacesTheShownOne) {
    toasts().showSuccessToast(QStringLiteral("first"), ToastAction{QStringLiteral("OPEN"), [] {}});
    toasts().showErrorToast(QStringLiteral("second"));
    EXPECT_EQ(shownMessage(), QStringLiteral("second"));
    AppSnackBar* toast = host->current();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->type(), NotificationType::error);
    EXPECT_FALSE(toast->hasAction());
    EXPECT_EQ(toast->displayTime(), 4s);
    ASSERT_NE(toast->closeButton(), nullptr);
    EXPECT_FALSE(toast->closeButton()->isVisibleTo(toast));
    // Widgets given to deleteLater() stay children until this event is delivered, so the counts
    // below would still include them without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->findChildren<AppSnackBar*>().size(), 1);
    EXPECT_TRUE(toast->findChildren<QPushButton*>().isEmpty()) << "the first toast's action button is gone";

    // The first toast had an action and so 8 s; going after 4 s shows that the second one's time
    // counts.
    clock.advance(4s);
    EXPECT_EQ(host->current(), nullptr);
}

// The action's callback may show the next toast in the very widget whose button it pressed.
TEST_F(ToastTest, anActionMayShowTheNextToast) {
    const auto undo = [&] { toasts().showInfoToast(QStringLiteral("Undone")); };
    toasts().showSuccessToast(QStringLiteral("Saved"), ToastAction{QStringLiteral("UNDO"), undo});
    // The next toast is shown while the pressed button is still inside its click signal, so the
    // button can't be deleted on the spot; it is looked for only after the deferred deletes have
    // run.
    host->current()->actionButton()->click();
    EXPECT_EQ(shownMessage(), QStringLiteral("Undone"));
    EXPECT_FALSE(host->current()->hasAction());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host->current()->findChildren<QPushButton*>().isEmpty());
}

TEST_F(ToastTest, withAnimationsOnlyTheNewestWaitsForTheLeavingOne) {
    SnackBarHost::setAnimationsEnabled(true);
    toasts().showInfoToast(QStringLiteral("first"));
    toasts().showInfoToast(QStringLiteral("second"));
    EXPECT_EQ(shownMessage(), QStringLiteral("first"));
    EXPECT_TRUE(host->hasWaiting());
    // The third takes the waiting place of the second, which leaves nothing waiting once the third
    // is shown.
    toasts().showInfoToast(QStringLiteral("third"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownMessage() == QStringLiteral("third"); }));
    EXPECT_FALSE(host->hasWaiting());
}

TEST_F(ToastTest, aLongMessageIsCutAtSixLines) {
    QString message;
    for (int i = 0; i < 150; ++i)
        message += QStringLiteral("word%1 ").arg(i);
    toasts().showInfoToast(message);
    const QStringList lines = host->current()->messageLabel()->shownLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();

    // The same label then takes a short text, which must show whole, with nothing left of the cut.
    toasts().showInfoToast(QStringLiteral("short"));
    EXPECT_EQ(host->current()->messageLabel()->shownLines(), QStringList{QStringLiteral("short")});
}

// No host is built on this container, so the controller has nowhere to show the toast and must say
// so in the log.
TEST(ToastWithoutApp, logsThatTheAppIsNotReady) {
    platform::ProviderContainer container;
    QStringList warnings;
    // The subscription is kept in a variable because listening lasts only as long as it does.
    const auto listening = processLogRoot().listen([&](const LogRecord& record) { warnings.append(record.message); });
    container.read(inAppNotificationControllerProvider)->showInfoToast(QStringLiteral("lost"));
    EXPECT_TRUE(warnings.contains(QStringLiteral("failed to show notification, the app is not ready yet")));
}

} // namespace
