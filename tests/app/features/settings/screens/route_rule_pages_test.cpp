/*
 * Drives the route-rule pages as a user would, over an offscreen window with rules kept in a
 * temporary folder. A fixture test opens a page by route name, acts on its widgets or on the
 * dialog on top, and compares the page with the rule list read from the container. Events are
 * settled after each action, because pages and dialogs follow the state through the event loop.
 * Time-dependent behaviour follows a fake clock, and animations are off except in the test about
 * them. The tests on presentation need no window and check text shortening, chips and tile
 * geometry by value.
 */
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/route_rules/rule_presentation.h"
#include "features/route_rules/rules_notifier.h"
#include "features/route_rules/widget/generic_list_page.h"
#include "features/route_rules/widget/route_rule_pages.h"
#include "features/route_rules/widget/rule_chips.h"
#include "features/route_rules/widget/rule_page.h"
#include "features/route_rules/widget/rule_tile.h"
#include "features/route_rules/widget/setting_rows.h"
#include "features/settings/data/config_options.h"
#include "features/settings/pages/routing_options_page.h"
#include "features/settings/pages/settings_pages.h"
#include "features/settings/widget/preference_rows.h"
#include "korvanecore/route_rule_factory.h"
#include "screenshots.h"
#include "settings_screen_support.h"
#include "wait.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

// Rules are described with designated initializers naming only what a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace Qt::StringLiterals;

// Keeps the text alone, in the order shown; the type and action of a toast aren't examined here.
class Toasts final : public ScaffoldMessenger {
public:
    void showAppSnackBar(const QString& message, std::optional<ToastAction>, NotificationType) override {
        shown << message;
    }
    QStringList shown;
};

// The route-rule pages over an offscreen window, with rules in a temporary folder and the real dialog views.
class RouteRulePagesTest : public ::testing::Test {
protected:
    // The animation switches are static and so outlast a single test; turning them off here makes
    // the state of a notice or chip strip final at once. The subscription keeps the rule list
    // listened to for the whole test, whichever pages are open.
    RouteRulePagesTest() {
        LockedNotice::setAnimationsEnabled(false);
        SettingDetailChips::setAnimationsEnabled(false);
        key->attach(&toasts);
        follow = container.listen(rulesNotifierProvider, [](const RouteRuleList&) {});
        settle();
    }

    // Asks the rule pages first and falls back to the settings pages, so both kinds open by name
    // alone. An unknown route records a failure and returns null, which callers that go on to use
    // the page don't check.
    QWidget* open(const char* route, QHash<QString, QString> parameters = {}) {
        platform::RouteState state;
        state.name = QString::fromLatin1(route);
        state.pathParameters = std::move(parameters);
        QWidget* page = routeRulePage(container, state);
        if (!page)
            page = settingsPage(container, state);
        EXPECT_NE(page, nullptr) << route;
        if (page)
            screen.add(page);
        settle();
        return page;
    }
    RulesNotifier& store() { return container.notifier(rulesNotifierProvider); }
    // Reads the current list on each call, so an index always refers to the order at that moment
    // and not to one from before a move.
    QList<config::Rule> rules() { return container.read(rulesNotifierProvider).rules; }
    // Prefers the view opened last through the dialog host, then any visible dialog under the
    // window. Hidden ones are skipped, since a closed dialog may still be a child. Null means that
    // nothing is open, which some tests expect.
    QDialog* shown() {
        const auto views = host->openViews();
        if (!views.isEmpty())
            return views.last();
        // Dialogs a view opens itself (show-all) are children of the window.
        const auto own = window->findChildren<QDialog*>();
        for (auto* dialog : own) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // Finds the button by object name, so translated labels don't matter. A failed ASSERT leaves
    // this helper but not the calling test, which continues with its next line.
    void press(const char* button) {
        QDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        auto* target = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        target->click();
        settle();
    }
    // Fills the dialog's first line edit and presses "ok". The dialog may still be open afterwards
    // if it refused the text, so the caller checks that itself.
    void typeAndSubmit(const QString& text) {
        QDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText(text);
        auto* ok = dialog->findChild<QPushButton*>(u"ok"_s);
        ASSERT_NE(ok, nullptr);
        ok->click();
        settle();
    }
    static void settle() { settingstest::settle(); }
    void pictures(const QString& name) { screen.pictures(u"rules_"_s + name); }
    // A new rule goes to the top of the list, so after both calls "Work sites" is at 0, "Ad
    // servers" at 1, and the built-in rules start at 2.
    void addUserRules() {
        auto blocker = makeRule(config::block, {.name = u"Ad servers"_s,
                                                .network = config::tcp,
                                                .domainSuffixes = {"ads.example", "tracker.example"}});
        store().addRule(blocker);
        auto mine = makeRule(config::proxy, {.name = u"Work sites"_s,
                                             .ruleSets = {"https://rules.example.net/rule-set/geosite-work.srs"},
                                             .ipCidrs = {"10.1.0.0/16"}});
        store().addRule(mine);
    }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    Toasts toasts;
    std::shared_ptr<AppScaffoldMessengerKey> key = std::make_shared<AppScaffoldMessengerKey>();
    // The region is stored before the container is built, so the rule list starts out with it in
    // place; the routing test expects a rule for that region.
    std::shared_ptr<MemoryKeyValueStore> store_ = std::make_shared<MemoryKeyValueStore>(
        QMap<QString, StoredValue>{{u"region"_s, StoredValue(u"ir"_s)}});
    // Stands after the store, folder, clock and key because its initializer uses all four, and
    // before the window, which is built on it.
    platform::ProviderContainer container{
        settingstest::baseOverrides(store_, dir.path(), clock,
                                    {platform::overrideWithValue(appScaffoldMessengerKeyProvider, key)}),
        clock};
    settingstest::ScreenWindow screen{container, 900};
    QWidget* const window = screen.get();
    DialogHost* const host = screen.host();
    // Declared last so that it is destroyed first, while the container it listens to still exists.
    platform::Subscription follow;
};

TEST(RulePresentation, ShortensUrlsAndNames) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A long host is cut to its first seven characters and joined to the last path segment without
    // its extension; a trailing slash is ignored and a short host stays whole. Text that is no URL
    // stays as it is up to 20 characters; at 21 it becomes the first ten, an ellipsis and the last
    // ten.
    const Case urls[] = {
        {"https://raw.githubcontent.example/korvane/korvane-geo/rule-set/block/geoip-malware.srs",
         "raw.git…/geoip-malware"},
        {"https://abc/segment/", "abc/segment"},
        {"https://abc", "abc"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", "1234567890…2345678901"},
    };
    for (const auto& c : urls)
        EXPECT_EQ(rule_presentation::shortenRuleSetUrl(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    // The 25-character name keeps ten characters at either end around three dots, while the
    // 15-character one is left alone.
    EXPECT_EQ(rule_presentation::useEllipsis(u"com.example.very.long.app"_s), u"com.exampl...y.long.app"_s);
    EXPECT_EQ(rule_presentation::useEllipsis(u"com.example.app"_s), u"com.example.app"_s);
}

TEST(RulePresentation, TileChipsFollowFieldOrderAndSkipTheHeader) {
    auto rule = makeRule(config::block, {.name = u"x"_s, .network = config::tcp, .domainSuffixes = {"a", "b"}});
    rule.set_enabled(true);
    rule.set_list_order(4);
    using Chip = rule_presentation::DetailChip;
    // A single value is shown as itself and a list as its count, hence "tcp" and "2". The name,
    // outbound, enabled state and list order give no chip.
    EXPECT_EQ(rule_presentation::detailChipsValue(rule), (QList<Chip>{{u"network"_s, u"tcp"_s}, {u"domain_suffix"_s, u"2"_s}}));
    EXPECT_TRUE(rule_presentation::detailChipsValue(makeRule(config::direct)).isEmpty());
    // When two maps share a key, the later one wins.
    EXPECT_EQ(rule_presentation::mergeTranslation({{{u"a"_s, u"1"_s}}, {{u"a"_s, u"2"_s}, {u"b"_s, u"3"_s}}}).value(u"a"_s),
              u"2"_s);
}

TEST(RulePresentation, ChipStripFlagsAndTileGeometry) {
    // The arguments are content width, visible width and offset; the result says whether there is
    // more before and after. With 500 in 400 the offset ends at 100, so 0 allows forward only, 100
    // back only and 50 both.
    EXPECT_EQ(rule_chips::scrollFlags(300, 400, 0), std::pair(false, false));
    EXPECT_EQ(rule_chips::scrollFlags(500, 400, 0), std::pair(false, true));
    EXPECT_EQ(rule_chips::scrollFlags(500, 400, 100), std::pair(true, false));
    EXPECT_EQ(rule_chips::scrollFlags(500, 400, 50), std::pair(true, true));
    // The handle, lock and switch are all centred on y = 132, the middle of the tile's upper 64
    // pixels, so the chips below don't move them. The switch ends 16 before the right edge: 332 +
    // 52 = 384.
    const auto g = RuleTileGeometry::of(QRect(0, 100, 400, 104), true, false);
    EXPECT_EQ(g.handle, QRect(8, 120, 24, 24));
    EXPECT_EQ(g.lock, QRect(38, 124, 16, 16));
    EXPECT_EQ(g.toggle, QRect(332, 116, 52, 32));
    EXPECT_EQ(g.icon.left(), 66);
    // QRect::right() is the last pixel inside, so 319 leaves twelve free pixels before the switch
    // at 332.
    EXPECT_EQ(g.subtitle.right(), 319);
    // Right to left mirrors the x positions: the handle moves from 8 to 400 - 8 - 24 = 368 and the
    // switch from 332 to 16. Without a lock its rectangle is null.
    const auto rtl = RuleTileGeometry::of(QRect(0, 0, 400, 64), false, true);
    EXPECT_EQ(rtl.handle, QRect(368, 20, 24, 24));
    EXPECT_EQ(rtl.toggle, QRect(16, 16, 52, 32));
    EXPECT_TRUE(rtl.lock.isNull());
    EXPECT_EQ(RuleTileGeometry::height(false), 64);
    EXPECT_EQ(RuleTileGeometry::height(true), 104);
    EXPECT_DOUBLE_EQ(lockedNoticeShake(0), 0);
    EXPECT_DOUBLE_EQ(lockedNoticeShake(1), 0);
    // Samples the whole run of the shake in 401 steps. The tolerance allows for a peak that falls
    // between two samples.
    double low = 0, high = 0;
    for (int i = 0; i <= 400; ++i) {
        low = std::min(low, lockedNoticeShake(i / 400.0));
        high = std::max(high, lockedNoticeShake(i / 400.0));
    }
    EXPECT_NEAR(low, -8, 0.25);
    EXPECT_NEAR(high, 8, 0.25);
}

TEST_F(RouteRulePagesTest, routingListShowsTilesAndTheirActions) {
    addUserRules();
    auto* page = static_cast<RoutingOptionsPage*>(open("routingOptions"));
    RuleListModel* model = page->rules();
    // Two user rules and four built-in ones.
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->subtitleOf(0), u"Work sites"_s);
    EXPECT_EQ(model->outboundLabelOf(1), u"Block"_s);
    EXPECT_EQ(model->chipsOf(1).size(), 2);
    EXPECT_EQ(model->chipsOf(1)[0].title, u"Networks"_s);
    EXPECT_EQ(model->chipsOf(1)[0].value, u"TCP"_s);
    EXPECT_EQ(model->chipsOf(1)[1].title, u"Domain suffix"_s);
    EXPECT_EQ(model->chipsOf(1)[1].value, u"2"_s);
    EXPECT_EQ(model->subtitleOf(2), u"Bypass LAN"_s);
    EXPECT_EQ(model->chipsOf(2)[0].title, u"Destination IP CIDR"_s);
    EXPECT_EQ(model->chipsOf(2)[0].value, u"12"_s);
    EXPECT_EQ(model->subtitleOf(5), u"Sites in Iran"_s);
    pictures(u"routing"_s);

    // The menu lists import, export and reset in order, with dividers.
    QStringList items;
    for (QAction* action : page->rulesMenu()->actions())
        items << (action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(items, (QStringList{u"Import rules from clipboard"_s, u"Import rules from file"_s, u"-"_s,
                                  u"Copy rules to clipboard"_s, u"Save rules to file"_s, u"-"_s,
                                  u"Reset to default rules"_s}));

    // Keyboard: Space switches, Ctrl+Down moves.
    RuleListView* list = page->list();
    // Key events go to the list's current row, so the focus and row 0 are set first. The move
    // swaps "Work sites" with the row below, and the current row has to follow it so that a
    // further key press acts on the same rule.
    list->setFocus();
    list->setCurrentIndex(model->index(0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(rules()[0].enabled());
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(rules()[1].name(), "Work sites");
    EXPECT_EQ(list->currentIndex().row(), 1);

    // A built-in rule offers only Duplicate.
    list->showActions(2, list->mapToGlobal(QPoint(10, 10)));
    auto* menu = list->findChild<QMenu*>(u"ruleActions"_s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 1);
    menu->close();
    settle();

    // Deleting asks first; Cancel keeps the rule, Delete removes it.
    list->handleDelete(1);
    settle();
    ASSERT_NE(shown(), nullptr);
    shown()->reject();
    settle();
    EXPECT_EQ(model->rowCount(), 6);
    list->handleDelete(1);
    settle();
    press("yes");
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(rules()[0].name(), "Ad servers");
    EXPECT_EQ(rules()[1].name(), "builtin:bypassLan") << "the moved rule was the one deleted";
}

// Mended: the notice appeared and went at once; it grows in and fades in over 200 ms, and out the same way.
TEST(LockedNotice, growsAndFadesInAndOutOver200Ms) {
    // Turned on for this test and off again at its end, because the switch is shared by all
    // notices in the process.
    LockedNotice::setAnimationsEnabled(true);
    testsupport::FakeClock clock;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* notice = new LockedNotice(u"Built-in rules can't be changed"_s, clock, &host);
    layout->addWidget(notice);
    host.show();
    EXPECT_EQ(notice->height(), 0);
    // Two kinds of time are at work: the animation runs in real time and is waited for, while the
    // delay before hiding follows the fake clock and passes when the test advances it.
    notice->highlight();
    EXPECT_TRUE(notice->highlighted());
    QVariantAnimation* reveal = notice->revealAnimation();
    EXPECT_EQ(reveal->duration(), 200);
    EXPECT_EQ(reveal->state(), QAbstractAnimation::Running);
    // Read straight after the start, so a notice that jumps to its full size at once fails here.
    EXPECT_LT(notice->revealed(), 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reveal->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(notice->revealed(), 1.0);
    EXPECT_GE(notice->height(), 48);

    clock.advance(std::chrono::milliseconds(2500));
    // The delay has run out, yet the notice counts as highlighted until the closing animation
    // stops; the wait below covers that part.
    EXPECT_TRUE(notice->highlighted()) << "it shrinks and fades before it goes";
    EXPECT_EQ(reveal->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !notice->highlighted(); }));
    EXPECT_EQ(notice->revealed(), 0.0);
    LockedNotice::setAnimationsEnabled(false);
}

TEST_F(RouteRulePagesTest, builtInRuleIsLockedAndOffersDuplicate) {
    auto* page = static_cast<RulePage*>(open("rule", {{u"orderId"_s, u"2"_s}}));
    // The id in the route is the rule's position in the list. No user rules were added, so
    // position 2 is a built-in rule here.
    ASSERT_EQ(rules()[2].name(), "builtin:blockAds");
    EXPECT_TRUE(page->locked());
    EXPECT_EQ(page->findChild<QLabel*>(u"title"_s)->text(), u"Built-in rule"_s);
    EXPECT_FALSE(page->saveButton()->isVisible());
    EXPECT_TRUE(page->duplicateButton()->isVisible());
    auto* outbound = page->findChild<PreferenceRow*>(u"outbound"_s);
    // Clicks near the left edge at mid height, on the row itself. A locked row must answer with
    // the notice and not open its chooser.
    QTest::mouseClick(outbound, Qt::LeftButton, {}, QPoint(40, outbound->height() / 2));
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_TRUE(page->notice()->highlighted());
    pictures(u"rule_locked"_s);
    // 2400 ms leave the notice up and another 100 complete the 2500. With animations off it is
    // gone at once, so no wait is needed.
    clock.advance(std::chrono::milliseconds(2400));
    EXPECT_TRUE(page->notice()->highlighted());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(page->notice()->highlighted()) << "the notice hides 2.5 s after the tap";
    // A list row of a locked rule shows its values.
    page->findChild<SettingGenericList*>(u"ruleSet"_s)->row()->activated();
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->objectName(), u"showAllDialog"_s);
    shown()->accept();
    settle();
}

// A new rule can be saved without any change, unlike an opened one that has nothing to save yet.
// Saving places it at the top of the list and enabled, under the name the page had proposed.
TEST_F(RouteRulePagesTest, newRuleStartsEditedAndIsSavedFirst) {
    auto* page = static_cast<RulePage*>(open("rule", {{u"orderId"_s, u"new"_s}}));
    EXPECT_FALSE(page->locked());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    auto* name = page->findChild<PreferenceRow*>(u"name"_s);
    EXPECT_TRUE(name->subtitle().startsWith(u"Rule "_s));
    EXPECT_EQ(page->findChild<PreferenceRow*>(u"outbound"_s)->subtitle(), u"Direct"_s);
    EXPECT_EQ(page->findChild<SettingGenericList*>(u"domain"_s)->values().size(), 0);
    pictures(u"rule_new"_s);
    page->saveButton()->click();
    settle();
    EXPECT_EQ(QString::fromStdString(rules()[0].name()), name->subtitle());
    EXPECT_TRUE(rules()[0].enabled());
}

TEST_F(RouteRulePagesTest, genericListAddsRefusesAndClears) {
    addUserRules();
    // The rule page stays open beneath the list page, so the test can see values edited in one
    // reach the row of the other. Rule 1, "Ad servers", has domain suffixes but no plain domains,
    // so the list starts empty.
    auto* rulePage = open("rule", {{u"orderId"_s, u"1"_s}});
    ASSERT_NE(rulePage, nullptr);
    auto* page = static_cast<GenericListPage*>(
        open("genericList", {{u"orderId"_s, u"1"_s}, {u"ruleEnum"_s, u"domain"_s}}));
    EXPECT_FALSE(page->clearButton()->isEnabled());
    EXPECT_EQ(page->addButton()->text(), u"Add new value"_s);
    // Mended: an empty list was a white box; there is none.
    EXPECT_FALSE(page->list()->isVisibleTo(page));
    pictures(u"generic_list_empty"_s);
    page->addNewValue();
    settle();
    typeAndSubmit(u"nodot"_s);
    ASSERT_NE(shown(), nullptr) << "a word without a dot is refused and the dialog stays";
    typeAndSubmit(u"example.com"_s);
    EXPECT_EQ(shown(), nullptr);
    page->addNewValue();
    settle();
    // A duplicate passes the dialog's own check, since it is a valid domain, and is refused
    // afterwards with a toast; the count stays at 1.
    typeAndSubmit(u"example.com"_s);
    EXPECT_EQ(toasts.shown.last(), u"Value is exist"_s);
    EXPECT_EQ(page->list()->model()->rowCount(), 1);
    EXPECT_TRUE(page->list()->isVisibleTo(page));
    // The button carries its label while the list is empty and drops it once there is a value.
    EXPECT_TRUE(page->addButton()->text().isEmpty());
    auto* domains = rulePage->findChild<SettingGenericList*>(u"domain"_s);
    EXPECT_EQ(domains->values(), QStringList{u"example.com"_s});
    pictures(u"generic_list"_s);
    page->clearButton()->click();
    settle();
    press("yes");
    EXPECT_EQ(page->list()->model()->rowCount(), 0);
    EXPECT_TRUE(domains->values().isEmpty());
}

// Calls the page builder directly, because open() would try the settings pages next and record a
// failure for the null this test expects.
TEST_F(RouteRulePagesTest, unknownFieldOfTheListRouteBuildsNoPage) {
    platform::RouteState state;
    state.name = u"genericList"_s;
    state.pathParameters = {{u"orderId"_s, u"new"_s}, {u"ruleEnum"_s, u"bogus"_s}};
    EXPECT_EQ(routeRulePage(container, state), nullptr);
}

TEST_F(RouteRulePagesTest, packageNamesShowTheRulesOwnNames) {
    // An empty RuleId stands for the rule being created, the same one the route calls "new". Its
    // names are set before the page opens, and the subscription below keeps that working rule
    // alive while the page and the final check read it.
    container.notifier(ruleNotifierProvider(RuleId{})).update(QStringList{u"org.one"_s, u"org.two"_s},
                                                              RuleEnum::packageName);
    auto keep = container.listen(ruleNotifierProvider(RuleId{}), [](const WorkingRule&) {});
    auto* page = static_cast<PackageNamesPage*>(open("packageNames", {{u"orderId"_s, u"new"_s}}));
    auto rows = page->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isChecked());
    EXPECT_TRUE(rows[0]->text().contains(u"Not installed"_s));
    // Unticking takes the name out of the rule at once, leaving one, but keeps the row so that the
    // user can tick it again.
    rows[0]->click();
    settle();
    EXPECT_EQ(page->rows().size(), 2) << "unticked rows stay until the page opens again";
    EXPECT_EQ(container.read(ruleNotifierProvider(RuleId{})).rule.package_names_size(), 1);
}

} // namespace
