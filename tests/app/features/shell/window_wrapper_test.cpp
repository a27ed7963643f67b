/*
 * Sends fake window events to the window wrapper and checks what a close, a move or a maximize
 * does to the window, the store and the dialogs. WrapperFixture builds the widgets and completes
 * the window notifier's start-up; the tests then emit events and wait, because the reactions need
 * the event loop. The stored action_at_close selects hide, exit or ask, but a missing tray or a
 * missing dialog host can change the outcome.
 */
#include "core/preferences/preferences.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "features/window/widget/window_closing_dialog.h"
#include "features/window/widget/window_wrapper.h"
#include "features/window/window_notifier.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

// The base is built first and destroyed last, so the container exists for as long as the widgets
// that refer to it. root is the parent given to wrapper and host, which are therefore plain
// pointers.
struct WrapperFixture : ShellFixture {
    explicit WrapperFixture(const char* action, bool withNavigator = true)
        : ShellFixture({{QStringLiteral("action_at_close"), StoredValue(QString::fromLatin1(action))}}) {
        root = std::make_unique<QWidget>();
        wrapper = new WindowWrapper(*container, new QLabel(QStringLiteral("content")), root.get());
        // Without the host the fixture stands for the time before the root navigator exists, and
        // no dialog can open.
        if (withNavigator)
            host = new DialogHost(*container, appDialogViews(*container), root.get());
        root->resize(500, 400);
        root->show();
        // With no silent_start stored, this leaves the window visible, so a later hide can be
        // observed.
        run(container->future(windowNotifierProvider));
    }

    // Gives an empty list when there is no host, so the call is valid in either setup.
    QList<QDialog*> dialogs() const { return host ? host->openViews() : QList<QDialog*>{}; }

    std::unique_ptr<QWidget> root;
    WindowWrapper* wrapper = nullptr;
    DialogHost* host = nullptr;
};

} // namespace


TEST(WindowWrapperTest, closeRequestsAreInterceptedFromTheFirstFrameOn) {
    WrapperFixture f("ask");
    // Unless closing is prevented, the platform could close the window before the stored choice is
    // applied.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->preventClose; }));
}

TEST(WindowWrapperTest, aCloseBeforeTheRootNavigatorExistsHidesWhateverTheChoice) {
    WrapperFixture f("exit", false);
    f.window->emit(WindowEvent::close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.window->visible; }));
    // The stored choice is exit, yet the window only hides: before the host exists, the preference
    // is not followed.
    EXPECT_EQ(f.window->quits, 0);
}

TEST(WindowWrapperTest, theStoredChoiceDecidesWhatACloseDoes) {
    {
        // Each block has its own fixture, so the first one is gone before the second stores
        // another choice.
        WrapperFixture f("hide");
        f.window->emit(WindowEvent::close);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !f.window->visible; }));
        EXPECT_TRUE(f.dialogs().isEmpty());
    }
    {
        WrapperFixture f("exit");
        f.window->emit(WindowEvent::close);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->quits == 1; }));
    }
}

// Hiding needs a tray to come back from: without one, a close that would hide quits, before the navigator too.
TEST(WindowWrapperTest, withoutATrayACloseThatWouldHideQuits) {
    for (const bool withNavigator : {true, false}) {
        WrapperFixture f("hide", withNavigator);
        // The tray goes away after start-up has finished, so it is its state at the moment of the
        // close that has to count.
        f.tray->available = false;
        f.window->emit(WindowEvent::close);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->quits == 1; })) << withNavigator;
        // Quitting this way takes the tray down as well, as an exit chosen by the user does.
        EXPECT_TRUE(f.tray->destroyed);
    }
}

TEST(WindowWrapperTest, askingOpensOneQuestionAtATime) {
    WrapperFixture f("ask");
    f.window->emit(WindowEvent::close);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.dialogs().size() == 1; }));
    EXPECT_TRUE(f.wrapper->closingDialogOpen());
    f.window->emit(WindowEvent::close);
    // Gives a second dialog the chance to appear; without it, the size check could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.dialogs().size(), 1);

    // Dismissing leaves the window as it was and lets the next close ask again.
    f.dialogs().first()->reject();
    // The flag is cleared some time after reject(), so it has to be waited for. If it stayed set,
    // later closes would no longer ask.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.wrapper->closingDialogOpen(); }));
    EXPECT_TRUE(f.window->visible);
    EXPECT_EQ(f.store->get(QStringLiteral("action_at_close")), StoredValue(QStringLiteral("ask")));
}

TEST(WindowWrapperTest, hideAndCloseStoreTheChoiceOnlyWhenRemembered) {
    struct Case {
        const char* button;
        bool remember;
        const char* stored;
        bool quits;
    };
    // The remembered value is not always the button's name: close is stored as exit. Without the
    // check box the action still happens, but the store keeps ask, so the next close asks again.
    for (const Case& c : {Case{"hide", false, "ask", false}, Case{"hide", true, "hide", false},
                          Case{"close", false, "ask", true}, Case{"close", true, "exit", true}}) {
        WrapperFixture f("ask");
        f.window->emit(WindowEvent::close);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.dialogs().size() == 1; }));
        QDialog* dialog = f.dialogs().first();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hide or exit the app?"));
        // Labels as written, and the body text of the other dialogs.
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("close"))->text(), QStringLiteral("Close"));
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("hide"))->text(), QStringLiteral("Hide"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("message"))->font().pixelSize(), QLabel().font().pixelSize());
        if (c.remember) {
            // A tap on the row's empty space flips the check box.
            auto* row = dialog->findChild<QWidget*>(QStringLiteral("rememberRow"));
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
            EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("remember"))->isChecked()) << c.button;
        }
        // The case's button text is also the object name by which the button is found.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        if (c.quits) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->quits == 1; })) << c.button;
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !f.window->visible; })) << c.button;
        }
        // The choice may be written after the window has hidden or quit, so it gets a wait of its
        // own.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // A key that is absent counts as ask.
            return f.store->get(QStringLiteral("action_at_close")).value_or(StoredValue(QStringLiteral("ask"))) ==
                   StoredValue(QString::fromLatin1(c.stored));
        })) << c.button << c.remember;
    }
}

TEST(WindowWrapperTest, movesResizesAndMaximizingStoreTheGeometry) {
    WrapperFixture f("ask");
    // The event carries no geometry, so the new values must be in the fake window before it is
    // emitted.
    f.window->size_ = QSizeF(1000, 700);
    f.window->position_ = QPointF(30, 60);
    f.window->emit(WindowEvent::moved);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return f.store->get(QStringLiteral("window_position")) == StoredValue(QStringLiteral("30.0,60.0"));
    }));
    f.window->maximized = true;
    f.window->emit(WindowEvent::maximize);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return f.store->get(QStringLiteral("window_maximized")) == StoredValue(true); }));
    // This size was stored by the move event, which saves size and position together. Maximizing
    // afterwards changed only the flag.
    EXPECT_EQ(f.store->get(QStringLiteral("window_size")), StoredValue(QStringLiteral("1000.0,700.0")));
}
