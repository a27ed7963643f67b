/*
 * Tests key handling by sending real key events to widgets in a shown, active window: paste, close
 * and the arrow keys. ShortcutFixture replaces the clipboard and the bottom sheets, so a paste can
 * be followed from the fake clipboard to either the list of offered links or the router's pending
 * link. The focused widget decides how a key is treated, hence the tests set the focus first. The
 * paste and close shortcuts finish asynchronously: expected effects are waited for, and absent
 * ones are checked after the event loop has run.
 */
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/deep_linking/my_app_links.h"
#include "core/router/dialog/root_nav_key.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "features/shortcut/keyboard_const.h"
#include "features/shortcut/widget/arrow_keys_move_focus.h"
#include "features/shortcut/widget/shortcut_wrapper.h"
#include "features/window/window_notifier.h"
#include "plugins/clipboard.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

class FakeClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override { co_return content; }
    QCoro::Task<void> setText(QString text) override {
        content = std::move(text);
        co_return;
    }
    // No value stands for an empty clipboard, which is different from a clipboard with an empty
    // text.
    std::optional<QString> content;
};

class RecordingSheets final : public BottomSheetsNotifier {
public:
    QCoro::Task<void> showAddProfile(std::optional<QString> url, bool triggeredByDeepLink) override {
        offered.push_back(url.value_or(QStringLiteral("<none>")));
        deepLink = triggeredByDeepLink;
        co_return;
    }
    // Static because the container makes the object through a factory and the test never holds it.
    // The list outlives a test, so the fixture's constructor clears it.
    static inline std::vector<QString> offered;
    static inline bool deepLink = false;
};

// Made before the fixture's container, which takes it.
struct ClipboardHolder {
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
};

// The order of the bases matters: they are built as listed, and the override handed to
// ShellFixture copies the clipboard pointer. As a member of this struct the clipboard would not be
// built yet at that point.
struct ShortcutFixture : ClipboardHolder, ShellFixture {
    ShortcutFixture()
        : ShellFixture({}, {platform::overrideWithValue(platform::clipboardProvider,
                                                        std::shared_ptr<platform::Clipboard>(clipboard)),
                            platform::overrideWith(bottomSheetsNotifierProvider,
                                                   [] { return std::make_unique<RecordingSheets>(); })}) {
        RecordingSheets::offered.clear();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        button = new QPushButton(QStringLiteral("Button"), content);
        layout->addWidget(field);
        layout->addWidget(button);
        wrapper = std::make_unique<ShortcutWrapper>(*container, content);
        new DialogHost(*container, DialogViews{}, wrapper.get());
        wrapper->resize(400, 300);
        wrapper->show();
        wrapper->activateWindow();
        // Brings the window notifier to its first value, so that a shortcut which hides or closes
        // the window finds it ready.
        run(container->future(windowNotifierProvider));
        // Qt gives keyboard focus only inside an active window; without this wait the setFocus
        // calls in the tests might not take hold.
        EXPECT_TRUE(QTest::qWaitForWindowActive(wrapper.get()));
    }

    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    // A member of the derived struct is destroyed before the base, so the widgets are gone while
    // the container they refer to still exists.
    std::unique_ptr<ShortcutWrapper> wrapper;
};

} // namespace

TEST(ShortcutTest, ctrlVOffersTheClipboardButCtrlShiftVDoesNothing) {
    ShortcutFixture f;
    f.clipboard->content = QStringLiteral("vless://example");
    f.button->setFocus();
    // Tried first, while the list is still empty: anything in it afterwards could only come from
    // this combination. The plain Ctrl+V below then shows that the same setup does react.
    QTest::keyClick(f.button, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordingSheets::offered.empty());

    QTest::keyClick(f.button, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return RecordingSheets::offered.size() == 1; }));
    EXPECT_EQ(RecordingSheets::offered[0], QStringLiteral("vless://example"));
    EXPECT_FALSE(RecordingSheets::deepLink);

    // An empty clipboard offers an empty link.
    f.clipboard->content.reset();
    QTest::keyClick(f.button, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return RecordingSheets::offered.size() == 2; }));
    EXPECT_EQ(RecordingSheets::offered[1], QString());
}

// A shared route rule is the client's own link, not a subscription: it goes to the router as an opened link would.
TEST(ShortcutTest, ctrlVOfALinkToAPlaceInTheClientGoesToTheRouter) {
    ShortcutFixture f;
    const QString rule = QStringLiteral("korvane:///settings/routing-options?routeRule=eyJuYW1lIjoieCJ9");
    f.clipboard->content = rule;
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.container->read(pendingLinkProvider)->isEmpty(); }));
    // The link has to arrive whole, with its query, since the rule is carried there.
    EXPECT_EQ(f.container->read(pendingLinkProvider)->slot(), rule);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordingSheets::offered.empty());
}

TEST(ShortcutTest, aTextFieldKeepsItsOwnPaste) {
    ShortcutFixture f;
    f.clipboard->content = QStringLiteral("ignored");
    f.field->setFocus();
    QTest::keyClick(f.field, Qt::Key_V, Qt::ControlModifier);
    // QLineEdit pastes from Qt's own clipboard and not from the fake, so the field's text is not
    // compared; what counts is that no sheet was offered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordingSheets::offered.empty());
}

TEST(ShortcutTest, ctrlWHidesTheWindow) {
    ShortcutFixture f;
    ASSERT_TRUE(f.window->visible);
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.window->visible; }));
    // Hiding also takes the window out of the taskbar, which leaves the tray as the way back.
    EXPECT_TRUE(f.window->skipTaskbar);
}

// With no tray to bring a hidden window back from, closing the window by its shortcut quits.
TEST(ShortcutTest, ctrlWQuitsWithoutATray) {
    ShortcutFixture f;
    // Changed after the fixture is built, so the shortcut has to look at the tray when the key is
    // pressed.
    f.tray->available = false;
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->quits == 1; }));
}

TEST(ShortcutTest, theKeySetsOfDialogsAndPages) {
    // Compared as a whole set, so an added key fails here too; activate is only checked for the
    // two keys it must hold.
    EXPECT_EQ(KeyboardConst::select, (QSet<int>{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter}));
    EXPECT_TRUE(KeyboardConst::activate.contains(Qt::Key_Space));
    EXPECT_TRUE(KeyboardConst::activate.contains(Qt::Key_Enter));
    EXPECT_EQ(KeyboardConst::verticalArrows, (QSet<int>{Qt::Key_Up, Qt::Key_Down}));
}

TEST(ArrowKeysMoveFocusTest, theNearestControlInTheDirectionWins) {
    using D = ArrowKeysMoveFocus::Direction;
    // A 3 x 2 grid of 100 x 40 controls 20 px apart; from the middle of the top row.
    QList<QRectF> grid;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            grid << QRectF(column * 120, row * 60, 100, 40);
    // The starting control covers x 120 to 220 and y 0 to 40.
    const QRectF from = grid[1];
    QList<QRectF> others = grid;
    others.removeAt(1); // the control itself takes no part: 0 left, 1 right, 2..4 the bottom row
    struct Case {
        D direction;
        std::optional<qsizetype> expected;
    };
    // The bottom row, at indices 2, 3 and 4, starts at x 0, 120 and 240, so the control straight
    // below is 3 and it beats both diagonal ones. Nothing lies above the top row, and the search
    // gives nullopt instead of wrapping round to the bottom.
    for (const Case& c : {Case{D::left, 0}, Case{D::right, 1}, Case{D::down, 3}, Case{D::up, std::nullopt}})
        EXPECT_EQ(ArrowKeysMoveFocus::nearest(from, others, c.direction), c.expected) << static_cast<int>(c.direction);
}

TEST(ArrowKeysMoveFocusTest, arrowsMoveBetweenControlsButNotOutOfATextField) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* first = new QCheckBox(QStringLiteral("first"), content);
    auto* second = new QCheckBox(QStringLiteral("second"), content);
    auto* field = new QLineEdit(QStringLiteral("text"), content);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(field);
    ArrowKeysMoveFocus scope(content);
    scope.show();
    scope.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_TRUE(field->hasFocus());
    // The field can be entered with an arrow but not left with one: there the key belongs to the
    // text, although a control lies above.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
}
