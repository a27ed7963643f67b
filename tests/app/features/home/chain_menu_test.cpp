/*
 * Checks how an entry chosen in a slot's menu becomes a stored status and mode, and how the
 * timelines, buttons and moving icons show it. The choice function is tested alone; most widget
 * tests build a page of timelines on the fixture's container, click a menu open and wait for the
 * stored status to change. Those tests must call mount first, since page is null until then.
 */
#include "core/ambient/ambient.h"
#include "core/theme/widget/current_scheme.h"
#include "features/chain/model/chain_menu_choice.h"
#include "features/chain/widget/chain_icons.h"
#include "features/chain/widget/chain_timeline.h"
#include "features/common/widget/shared_views.h"
#include "features/settings/data/config_options.h"
#include "proxy_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(ChainMenu, turningOffOnlyTouchesItsOwnSlotAndAModeTurnsTheSlotOn) {
    using S = ChainStatus;
    using W = ChainMenuWrite;
    // The arguments are the slot, the chosen mode (none means off) and the current status; in the
    // result, nullopt means that the value is not written. Off is written only when the status
    // names the same slot, so the unblocker's "off" leaves extra security alone.
    EXPECT_EQ(chainMenuChoice(ChainType::unblocker, std::nullopt, S::extraSecurity), (W{std::nullopt, std::nullopt}));
    EXPECT_EQ(chainMenuChoice(ChainType::unblocker, std::nullopt, S::unblocker), (W{S::off, std::nullopt}));
    // There is one status for both slots, so choosing a mode here takes it over from the
    // unblocker.
    EXPECT_EQ(chainMenuChoice(ChainType::extraSecurity, ChainMode::warp, S::unblocker), (W{S::extraSecurity, ChainMode::warp}));
    EXPECT_EQ(chainMenuChoice(ChainType::unblocker, ChainMode::psiphon, S::off), (W{S::unblocker, ChainMode::psiphon}));
}

class ChainViews : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    void mount() {
        // Starts loading the texts; the wait below lets the timelines be built with them ready.
        testsupport::probe(container->future(translationsProvider));
        // ASSERT_TRUE returns without a value on failure, so this helper and choose have to stay
        // void.
        ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
        page = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(page.get());
        for (const auto level : {ChainTimelineLevel::app, ChainTimelineLevel::extraSecurity,
                                 ChainTimelineLevel::mainProfile, ChainTimelineLevel::unblocker,
                                 ChainTimelineLevel::filtering})
            column->addWidget(new ChainTimeline(*container, level, {}, page.get()));
        page->resize(520, 640);
        page->show();
    }
    ChainTimeline* timeline(const char* level) {
        // The level has to match the end of the object name exactly, such as "mainProfile"; with
        // no match findChild returns null.
        return page->findChild<ChainTimeline*>(QStringLiteral("chain_timeline_") + QLatin1String(level));
    }
    // Opens the slot's menu with a click, as the user does, and chooses an entry.
    void choose(const char* slot, const char* entry) {
        auto* button = page->findChild<ChainModeButton*>(QStringLiteral("chain_mode_button_") + QLatin1String(slot));
        button->click();
        QMenu* menu = button->modeMenu()->menu();
        ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
        auto* action = menu->findChild<QAction*>(QLatin1String(entry));
        ASSERT_TRUE(action) << entry;
        // Triggering the action in code does not close an open menu as a mouse click would, so the
        // menu is closed separately.
        action->trigger();
        menu->close();
    }
    ChainStatus status() { return container->read(ConfigOptions::chainStatus); }

    // As a member of the derived class it is destroyed before the fixture base, so the widgets go
    // before the container they were built on.
    std::unique_ptr<QWidget> page;
};

TEST_F(ChainViews, theMenusSwitchTheHopAndTheFinalIpMarkFollows) {
    mount();
    // The final IP mark belongs to the main profile while no hop is on, and moves to extra
    // security once that is turned on.
    EXPECT_TRUE(timeline("mainProfile")->finalIpShown());
    EXPECT_FALSE(timeline("extraSecurity")->finalIpShown());
    auto* unblockerButton = page->findChild<QToolButton*>(QStringLiteral("chain_mode_button_unblocker"));
    EXPECT_EQ(unblockerButton->text(), QStringLiteral("Turn off"));

    choose("unblocker", "chain_mode_psiphon");
    ASSERT_TRUE(testsupport::waitUntil([&] { return status() == ChainStatus::unblocker; }));
    EXPECT_EQ(unblockerButton->text(), QStringLiteral("Psiphon"));

    choose("extraSecurity", "chain_mode_warp");
    ASSERT_TRUE(testsupport::waitUntil([&] { return status() == ChainStatus::extraSecurity; }));
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityMode), ChainMode::warp);
    EXPECT_TRUE(timeline("extraSecurity")->finalIpShown());
    EXPECT_FALSE(timeline("mainProfile")->finalIpShown());
    // Turning extra security on replaced the unblocker in the shared status, so this button falls
    // back to its off label.
    EXPECT_EQ(unblockerButton->text(), QStringLiteral("Turn off"));

    // "Turn off" in the unblocker's menu while extra security is on changes nothing.
    choose("unblocker", "chain_mode_off");
    // No change is expected, so there is no condition to wait for; pending events are run first to
    // give a wrong write the chance to show.
    testsupport::drainEvents();
    EXPECT_EQ(status(), ChainStatus::extraSecurity);
    choose("extraSecurity", "chain_mode_off");
    ASSERT_TRUE(testsupport::waitUntil([&] { return status() == ChainStatus::off; }));
    testsupport::saveScreenshot(page.get(), QStringLiteral("chain-timeline"));
}

// Renders the widget into an image and reads one pixel. The image is indexed in device pixels, so
// the point matches widget coordinates at a pixel ratio of 1.
QColor pixelOf(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

TEST_F(ChainViews, aLiveThemeChangeRepaintsTheButtonsTheIconsAndTheTexts) {
    // Starting light makes the first pass of the loop below a real change to dark.
    testsupport::applyTestTheme(false);
    mount();
    auto* button = page->findChild<ChainModeButton*>(QStringLiteral("chain_mode_button_unblocker"));
    auto* message = timeline("app")->findChild<QLabel*>(QStringLiteral("chain_message"));
    auto* finalIp = timeline("mainProfile")->findChild<QLabel*>(QStringLiteral("chain_final_ip"));
    auto* door = timeline("unblocker")->findChild<PassingDoor*>();
    ASSERT_TRUE(button && message && finalIp && door);
    // Inside the pill, before the text.
    const QPoint fillPoint(5, button->height() / 2);

    struct Look {
        bool dark;
        QRgb finalIp;
    };
    // Dark, light and dark again covers a change in both directions and a return to a theme
    // already used, where a colour kept from before would show.
    for (const Look look : {Look{true, 0xFF99AD7A}, Look{false, 0xFF57880D}, Look{true, 0xFF99AD7A}}) {
        testsupport::applyTestTheme(look.dark);
        // Widgets learn of a new palette through events, so these must run before colours are
        // compared.
        QCoreApplication::processEvents();
        const ColorScheme scheme = currentScheme(QApplication::palette());
        ASSERT_EQ(scheme.brightness, look.dark ? Brightness::dark : Brightness::light);
        EXPECT_EQ(button->fillColor(), scheme.secondaryContainer) << look.dark;
        // The reported fill could be right while the widget still shows old paint, so the drawn
        // pixel is checked too.
        EXPECT_EQ(pixelOf(button, fillPoint).rgb(), scheme.secondaryContainer.rgb()) << look.dark;
        const QColor muted = QApplication::palette().color(QPalette::PlaceholderText);
        EXPECT_EQ(message->palette().color(QPalette::WindowText), muted) << look.dark;
        EXPECT_EQ(door->color(), muted) << look.dark;
        EXPECT_EQ(finalIp->palette().color(QPalette::WindowText), QColor::fromRgba(look.finalIp)) << look.dark;
    }

    // A hop turned on fills with the primary container of the theme in force.
    choose("unblocker", "chain_mode_warp");
    // The choice is stored later than the click, so the test waits for the fill itself to change.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->fillColor() == currentScheme(QApplication::palette()).primaryContainer; }));
    testsupport::applyTestTheme(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(pixelOf(button, fillPoint).rgb(), currentScheme(QApplication::palette()).primaryContainer.rgb());
}

// Mended: the pills were sized to the text's rounded-down width and elided it ("Turn …"); the label now fits whole
// (and would scroll were it too long), and the menu marks what the slot does.
TEST_F(ChainViews, thePillsShowTheirWholeLabelAndTheMenuMarksTheChoice) {
    mount();
    testsupport::drainEvents();
    for (const char* slot : {"extraSecurity", "unblocker"}) {
        auto* button = page->findChild<ChainModeButton*>(QStringLiteral("chain_mode_button_") + QLatin1String(slot));
        auto* label = button->findChild<CustomTextScroll*>(QStringLiteral("chain_mode_label"));
        ASSERT_TRUE(label) << slot;
        EXPECT_EQ(label->text(), QStringLiteral("Turn off"));
        // Zero overflow means the text is no wider than its label, so nothing is cut or scrolled.
        EXPECT_EQ(label->overflow(), 0) << slot << " " << label->width();
    }
    choose("extraSecurity", "chain_mode_warp");
    ASSERT_TRUE(testsupport::waitUntil([&] { return status() == ChainStatus::extraSecurity; }));
    auto* button = page->findChild<ChainModeButton*>(QStringLiteral("chain_mode_button_extraSecurity"));
    // The menu is opened again after the choice was stored, so its marks show the new mode.
    button->click();
    QMenu* menu = button->modeMenu()->menu();
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
    const auto marked = [&](const char* entry) {
        // A property that was never set reads as an invalid QVariant, which is how an unmarked
        // entry is recognised.
        return menu->findChild<QAction*>(QLatin1String(entry))->property("trailingGlyph").isValid();
    };
    EXPECT_TRUE(marked("chain_mode_warp"));
    EXPECT_FALSE(marked("chain_mode_off"));
    EXPECT_FALSE(marked("chain_mode_psiphon"));
    testsupport::saveScreenshot(menu, QStringLiteral("chain-mode-menu"));
    menu->close();
}

TEST_F(ChainViews, theMovingIconsAreStillWithoutAmbientMotion) {
    // The host must be declared before its two children: locals are destroyed in reverse order, so
    // the children detach themselves first and the host never tries to delete objects on the
    // stack.
    QWidget host;
    PassingDoor door(*container, 20, Qt::red, true, &host);
    OrbitShield shield(*container, Qt::green, Qt::cyan, &host);
    EXPECT_FALSE(door.moving());
    EXPECT_FALSE(shield.moving());
    // Permission alone starts both icons, before the host is shown.
    container->read(ambientProvider)->motion.allowAmbientMotion(true);
    EXPECT_TRUE(door.moving());
    EXPECT_TRUE(shield.moving());
    host.show();
    // A frame of each while they move.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    testsupport::drainEvents();
}

} // namespace
