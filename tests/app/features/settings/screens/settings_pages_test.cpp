/*
 * Drives the settings pages as live widgets and checks both directions: what is typed, picked or
 * toggled reaches the stored preferences, and a change in a provider reaches the rows. The fixture
 * holds an in-memory store, a provider container built over it, one window and a dialog host. A
 * test opens a page by route name, finds rows by object name, acts on them through the helpers,
 * then reads the container, the store or a subtitle. Updates may be queued, so these helpers
 * process events before they return. Results that can take longer are polled with waitUntil.
 */
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/common/widget/general_pref_tiles.h"
#include "flag_pictures.h"
#include "features/settings/data/config_options.h"
#include "features/settings/pages/inbound_options_page.h"
#include "features/route_rules/rules_notifier.h"
#include "features/settings/pages/routing_options_page.h"
#include "features/route_rules/widget/rule_tile.h"
#include "features/settings/pages/settings_page.h"
#include "features/settings/pages/settings_pages.h"
#include "features/settings/widget/access_link_tile.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/region_flag.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "screenshots.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using C = ConfigOptions;

// A language of its own for the tests: a few common texts differ from English.
class RenamedCommon : public TranslationsCommonEn {
public:
    using TranslationsCommonEn::TranslationsCommonEn;
    // The language test looks for these two texts: the first entry of the root page's options menu
    // and the tooltip of the back buttons.
    QString import_() const override { return u"Bring in"_s; }
    QString close() const override { return u"Leave"_s; }
};

class RenamedTexts : public Translations {
protected:
    // Replaces the common group alone; the other groups still come from the base class, so their
    // texts stay the same after the switch.
    std::unique_ptr<TranslationNode> createCommon() const override { return std::make_unique<RenamedCommon>(*this); }
};

// The settings pages over an offscreen window with preferences in memory and the real dialog views.
class SettingsPagesTest : public ::testing::Test {
protected:
    // The members declared below are already initialised when this body runs, so the container and
    // the window exist before the dialog host is built on them.
    SettingsPagesTest() {
        window->resize(720, 900);
        window->setLayout(new QVBoxLayout);
        // Without margins the page fills the window up to its edges, in the screenshots too.
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
        host = new DialogHost(container, appDialogViews(container), window.get());
        settle();
    }

    // Builds the page through settingsPage and puts it into the window's layout, which makes the
    // window its parent. The window therefore deletes pages that a test leaves open, and several
    // open pages share the one vertical layout. A null page is recorded as a failure and still
    // returned, so a test that cannot go on has to assert.
    QWidget* open(const char* route) {
        platform::RouteState state;
        state.name = QString::fromLatin1(route);
        QWidget* page = settingsPage(container, state);
        EXPECT_NE(page, nullptr) << route;
        if (page)
            window->layout()->addWidget(page);
        settle();
        return page;
    }
    // Searches the whole widget tree below the page by object name. For rows such as
    // remote-dns-address the same string is also the key in the store. A miss is recorded as a
    // failure and gives null.
    PreferenceRow* row(QWidget* page, const QString& name) {
        auto* found = page->findChild<PreferenceRow*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Sends a real press and release 40 pixels from the left edge at half height, instead of
    // calling a slot, so the enabled state of the row counts as it does for a user.
    void tap(PreferenceRow* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, target->height() / 2));
        settle();
    }
    // Gives the last view in the host's list, or null when none is open. Tests use the null to
    // tell that a dialog has closed.
    QDialog* shown() {
        const auto views = host->openViews();
        return views.isEmpty() ? nullptr : views.last();
    }
    // Types text into the open input dialog and presses OK.
    void typeAndSubmit(const QString& text) {
        QDialog* dialog = shown();
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>(u"field"_s);
        auto* ok = dialog->findChild<QPushButton*>(u"ok"_s);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(ok, nullptr);
        // Replaces the whole content, so it does not matter what the dialog was prefilled with or
        // which refused text is still in it.
        field->setText(text);
        ok->click();
        settle();
    }
    // Clicks the radio button named after the zero-based index, such as option3 for 3. No OK
    // follows, so the click alone has to make the choice take effect.
    void pick(int index) {
        QDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        auto* option = dialog->findChild<QRadioButton*>(u"option%1"_s.arg(index));
        ASSERT_NE(option, nullptr);
        option->click();
        settle();
    }
    // Reads the store itself, past the providers, which proves that a value was written and not
    // just held in memory by a notifier.
    StoredValue stored(const QString& key) { return store->values().value(key); }
    // Runs several rounds because handling one event can post another. It does not wait for time
    // to pass, so work that finishes later needs waitUntil instead.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Saves six pictures per page: two themes at two widths, then both themes mirrored at the wide
    // size. The pictures are taken of the window, so the page must already be in its layout.
    void pictures(QWidget* page, const QString& name) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            for (const int width : {720, 420}) {
                window->resize(width, 900);
                settle();
                // The name is put together from page, theme and width: general in the dark theme
                // at 420 pixels becomes settings_general_dark_narrow, and at 720 pixels
                // settings_general_dark_wide.
                testsupport::saveScreenshot(window.get(), u"settings_"_s + name + (dark ? u"_dark"_s : u"_light"_s) +
                                                              (width < 600 ? u"_narrow"_s : u"_wide"_s));
            }
        }
        // Right to left, in both themes, wide.
        window->resize(720, 900);
        // The layout direction belongs to the whole application, not to this window, so it has to
        // be set back below or later tests in the same process would run mirrored.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            settle();
            testsupport::saveScreenshot(window.get(), u"settings_"_s + name + (dark ? u"_dark"_s : u"_light"_s) +
                                                          u"_wide_rtl"_s);
        }
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        testsupport::applyTestTheme(false);
        window->resize(720, 900);
        Q_UNUSED(page);
    }

    // The folder, clock and store come before the container because its initialiser uses them, and
    // members are initialised in the order of declaration.
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(platformFoldersProvider, PlatformFolders{dir.path(), dir.path(), dir.path()}),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(translationsProvider,
                                   [this](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       if (renamedTexts)
                                           co_return std::make_shared<const RenamedTexts>();
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        },
        clock};
    // Read each time translationsProvider is built, not when the container is made. Setting it
    // changes nothing until the provider is invalidated.
    bool renamedTexts = false;
    // Declared after the container and so destroyed before it: the pages in the window go away
    // while the providers they use still exist.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
};

TEST_F(SettingsPagesTest, everyPageOfTheSettingsBranchIsBuilt) {
    for (const char* route : {"settings", "general", "dnsOptions", "inboundOptions", "tlsTricks", "routingOptions"}) {
        QWidget* page = open(route);
        ASSERT_NE(page, nullptr);
        pictures(page, QString::fromLatin1(route));
        // Removes the page from the window before the next one opens, so each picture shows a
        // single page.
        delete page;
    }
    platform::RouteState other;
    other.name = u"profiles"_s;
    // A route outside the settings branch gives null, not a fallback page.
    EXPECT_EQ(settingsPage(container, other), nullptr);
}

TEST_F(SettingsPagesTest, aNewLanguageRebuildsEveryPageWithItsTexts) {
    std::vector<QWidget*> pages;
    for (const char* route : {"settings", "general", "dnsOptions", "inboundOptions", "tlsTricks", "routingOptions",
                              "chainOptions"})
        pages.push_back(open(route));
    // The cast relies on "settings" being the first route in the list above.
    auto* root = static_cast<SettingsPage*>(pages.front());
    EXPECT_EQ(root->optionsMenu()->actions().first()->text(), u"Import"_s);
    // QPointer turns null when its widget is destroyed, which lets the test tell a rebuilt row
    // from one that only got new text.
    QPointer<AccessLinkTile> tile = root->findChild<AccessLinkTile*>();
    ASSERT_FALSE(tile.isNull());

    renamedTexts = true;
    container.invalidate(translationsProvider);
    // The translations are built in a coroutine, so the new text may arrive after several turns of
    // the event loop. The wait watches the root page only; the settle after it gives the other
    // pages their turn.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->optionsMenu()->actions().first()->text() == u"Bring in"_s; }));
    settle();
    for (QWidget* page : pages)
        EXPECT_EQ(page->findChild<QToolButton*>(u"back"_s)->toolTip(), u"Leave"_s) << page->objectName().toStdString();
    // The rows were made anew; the old ones are gone, and the page still shows what the stores hold.
    EXPECT_TRUE(tile.isNull());
    // Exactly one tile: the rebuild must replace the rows and not add a second set beside them.
    EXPECT_EQ(root->findChildren<AccessLinkTile*>().size(), 1);
    EXPECT_EQ(row(root, u"accessLink"_s)->subtitle(), u"No access link yet"_s);
    // Index 5 is routingOptions, counted from zero in the list of routes; changing that list
    // shifts this index.
    EXPECT_EQ(pages[5]->findChildren<RegionChip*>().size(), 1);
    EXPECT_EQ(pages[5]->findChildren<QPushButton*>(u"addRule"_s).size(), 1);
    for (QWidget* page : pages)
        delete page;
}

TEST_F(SettingsPagesTest, dnsRowsStoreWhatIsTypedPickedAndToggled) {
    QWidget* page = open("dnsOptions");
    PreferenceRow* remote = row(page, u"remote-dns-address"_s);
    tap(remote);
    typeAndSubmit(u"not an address"_s);
    ASSERT_NE(shown(), nullptr) << "the dialog refuses and stays open";
    // isVisibleTo asks whether the label would show whenever its dialog does, so the check does
    // not depend on the state of the window around it.
    EXPECT_TRUE(shown()->findChild<QLabel*>(u"error"_s)->isVisibleTo(shown()));
    // Goes into the same dialog, which the refused address has left open.
    typeAndSubmit(u"udp://9.9.9.9"_s);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(stored(u"remote-dns-address"_s), StoredValue(u"udp://9.9.9.9"_s));
    EXPECT_EQ(remote->subtitle(), u"udp://9.9.9.9"_s);
    // The value must also arrive in the combined options, not just in the row and the store.
    EXPECT_EQ(container.read(C::singboxConfigOptions).remoteDnsAddress, u"udp://9.9.9.9"_s);

    PreferenceRow* strategy = row(page, u"remote-dns-domain-strategy"_s);
    tap(strategy);
    pick(3);
    EXPECT_EQ(strategy->subtitle(), u"IPv4 only"_s);
    EXPECT_EQ(stored(u"remote-dns-domain-strategy"_s), StoredValue(u"ipv4_only"_s));

    auto* fake = page->findChild<QCheckBox*>(u"enable-fake-dns"_s);
    ASSERT_NE(fake, nullptr);
    // Takes the starting state as it is, so the test holds whichever default the option has.
    const bool before = fake->isChecked();
    fake->click();
    settle();
    EXPECT_EQ(container.read(C::enableFakeDns), !before);
    EXPECT_EQ(fake->isChecked(), !before);
}

TEST_F(SettingsPagesTest, resetInTheEditorRestoresTheDefault) {
    QWidget* page = open("dnsOptions");
    tap(row(page, u"remote-dns-address"_s));
    typeAndSubmit(u"1.1.1.1"_s);
    // Makes sure the key exists first; otherwise its absence after the reset would prove nothing.
    EXPECT_TRUE(store->values().contains(u"remote-dns-address"_s));
    tap(row(page, u"remote-dns-address"_s));
    auto* reset = shown()->findChild<QPushButton*>(u"reset"_s);
    ASSERT_NE(reset, nullptr);
    reset->click();
    settle();
    // Reset removes the key instead of writing the default as a value, so the option counts as
    // unset again.
    EXPECT_FALSE(store->values().contains(u"remote-dns-address"_s));
}

TEST_F(SettingsPagesTest, inboundPortsAreCrossCheckedAndSubtitlesFollowTheMode) {
    QWidget* page = open("inboundOptions");
    const qint64 sharing = container.read(C::lanSharingPort);
    const qint64 proxy = container.read(C::mixedPort);
    tap(row(page, u"mixed-port"_s));
    // Refused are the port the sharing row already uses, the numbers just outside 1 to 65535, a
    // leading zero and an empty text. The dialog stays open through the loop, so the row is tapped
    // only once.
    for (const QString& bad : {QString::number(sharing), u"0"_s, u"65536"_s, u"080"_s, u""_s}) {
        typeAndSubmit(bad);
        ASSERT_NE(shown(), nullptr) << bad.toStdString();
    }
    typeAndSubmit(u"3456"_s);
    EXPECT_EQ(container.read(C::mixedPort), 3456);
    // Shows that the port did not start out as 3456, so the check above saw a real change.
    EXPECT_NE(proxy, 3456);

    // The subtitles depend on three options together, so all three are set here instead of relying
    // on their defaults.
    container.notifier(C::serviceMode).update(ServiceMode::tun);
    container.notifier(C::localProxyInVpn).update(false);
    container.notifier(C::allowConnectionFromLan).update(false);
    settle();
    EXPECT_EQ(row(page, u"mixed-port"_s)->subtitle(), u"3456 · closed in VPN mode"_s);
    EXPECT_TRUE(row(page, u"direct-port"_s)->subtitle().endsWith(u"closed in VPN mode, unless shared"_s));
    container.notifier(C::allowConnectionFromLan).update(true);
    settle();
    // With sharing on, the direct port is open in VPN mode too, and the note after the dot
    // disappears.
    EXPECT_FALSE(row(page, u"direct-port"_s)->subtitle().contains(u"·"_s));
    container.notifier(C::serviceMode).update(ServiceMode::systemProxy);
    settle();
    EXPECT_TRUE(row(page, u"local-proxy-authRow"_s)->subtitle().contains(u"Not asked as the system proxy"_s));
}

TEST_F(SettingsPagesTest, proxySecretIsTrimmedGeneratedAndRemovedOnlyWhenConfirmed) {
    QWidget* page = open("inboundOptions");
    // The local secret's tile is checked for visibility below, so the login option it belongs to
    // is switched on first.
    container.notifier(C::localProxyAuth).update(true);
    settle();
    auto* secret = page->findChild<ProxySecretTile*>(u"lanSharingSecret"_s);
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(page->findChild<ProxySecretTile*>(u"localProxySecret"_s)->isVisibleTo(page));

    tap(secret);
    typeAndSubmit(u"abc"_s);
    ASSERT_NE(shown(), nullptr) << "three characters are refused";
    // The spaces around the text are dropped before storing, while the dash inside stays.
    typeAndSubmit(u"  open-sesame  "_s);
    EXPECT_EQ(container.read(C::lanSharingPassword), u"open-sesame"_s);
    // Eight dots stand for the eleven characters of open-sesame, so the mask does not give away
    // the length.
    EXPECT_EQ(secret->subtitle(), u"••••••••"_s);
    secret->revealButton()->click();
    EXPECT_EQ(secret->subtitle(), u"open-sesame"_s);

    tap(secret);
    // This button makes a secret and stores it by itself; OK is not pressed before the container
    // is read.
    shown()->findChild<QPushButton*>(u"action"_s)->click();
    settle();
    const QString generated = container.read(C::lanSharingPassword);
    // Four characters without spaces, a dash and four more, nine in all, with nothing before or
    // after.
    EXPECT_TRUE(QRegularExpression(u"^\\S{4}-\\S{4}$"_s).match(generated).hasMatch()) << generated.toStdString();

    tap(secret);
    // An empty text is a request to remove the secret, unlike in the port and fragment dialogs,
    // where it is refused.
    typeAndSubmit(QString());
    // Removing asks first; declining (or no confirmation view at all) keeps the secret.
    if (QDialog* question = shown()) {
        question->reject();
        settle();
    }
    EXPECT_EQ(container.read(C::lanSharingPassword), generated);
}

TEST_F(SettingsPagesTest, tlsRowsFollowTheFragmentSwitchAndParseRanges) {
    QWidget* page = open("tlsTricks");
    container.notifier(C::enableTlsFragment).update(false);
    settle();
    PreferenceRow* size = row(page, u"tls-fragment-size"_s);
    EXPECT_FALSE(size->isEnabled());
    // Qt does not deliver mouse input to a disabled widget, so the tap must open no dialog.
    tap(size);
    EXPECT_EQ(shown(), nullptr);

    container.notifier(C::enableTlsFragment).update(true);
    settle();
    ASSERT_TRUE(size->isEnabled());
    for (const QString& bad : {u"10-"_s, u"a-b"_s, u"1-2-3"_s, u""_s}) {
        tap(size);
        typeAndSubmit(bad);
        ASSERT_NE(shown(), nullptr) << bad.toStdString();
        // Closes the dialog after each refusal, so every bad text meets a freshly opened one.
        shown()->reject();
        settle();
    }
    tap(size);
    typeAndSubmit(u"30-10"_s);
    // The bounds are kept as typed: 30-10 is stored as 30 and 10, neither swapped nor refused.
    EXPECT_EQ(container.read(C::tlsFragmentSize), (OptionalRange{30, 10}));
    tap(size);
    typeAndSubmit(u"20"_s);
    // A single number leaves the second bound empty instead of repeating the first, and the
    // subtitle then shows just 20.
    EXPECT_EQ(container.read(C::tlsFragmentSize), (OptionalRange{20, std::nullopt}));
    EXPECT_EQ(size->subtitle(), u"20"_s);

    container.notifier(C::fragmentPackets).update(u"3-7"_s);
    settle();
    EXPECT_EQ(row(page, u"fragment-packets"_s)->subtitle(), u"3-7"_s);
}

TEST_F(SettingsPagesTest, settingsRootHasItsSectionsAndNoResetRowWithoutTheHostVpn) {
    QWidget* page = open("settings");
    const auto sections = page->findChildren<SettingsSection*>();
    QStringList routes;
    QStringList titles;
    for (auto* section : sections) {
        routes << section->routeName();
        titles << section->title();
    }
    // findChildren returns siblings in the order they were added, so comparing whole lists checks
    // the order of the sections as well as their presence.
    EXPECT_EQ(routes, (QStringList{u"general"_s, u"routingOptions"_s, u"dnsOptions"_s, u"inboundOptions"_s,
                                   u"tlsTricks"_s, u"logs"_s, u"about"_s}));
    EXPECT_EQ(titles, (QStringList{u"General"_s, u"Routing"_s, u"DNS"_s, u"Inbound"_s, u"TLS tricks"_s, u"Logs"_s,
                                   u"About"_s}));
    // findChild also finds hidden widgets, so null means the row was not created at all.
    EXPECT_EQ(page->findChild<PreferenceRow*>(u"resetTunnel"_s), nullptr);
    EXPECT_EQ(row(page, u"accessLink"_s)->subtitle(), u"No access link yet"_s);
    // Home stays one click away at every width.
    window->resize(500, 900);
    settle();
    EXPECT_TRUE(page->findChild<QWidget*>(u"back"_s)->isVisible());
}

TEST_F(SettingsPagesTest, regionChipStoresTheRegionAndTheBuiltInRulesFollow) {
    auto* page = static_cast<RoutingOptionsPage*>(open("routingOptions"));
    auto* chip = page->findChild<RegionChip*>();
    ASSERT_NE(chip, nullptr);
    QStringList labels;
    for (QAction* action : chip->menu()->actions())
        labels << action->text();
    EXPECT_EQ(labels.first(), u"Iran"_s);
    EXPECT_EQ(labels.last(), u"Other"_s);
    EXPECT_EQ(labels.size(), 8);
    // The menu shows plain names, with nothing added in brackets.
    for (const QString& label : labels)
        EXPECT_FALSE(label.contains(u'(')) << label.toStdString();

    // Starts from the last entry, "Other", to count the rules without a regional one; choosing
    // Iran afterwards must add exactly one row to that count.
    chip->menu()->actions().last()->trigger();
    settle();
    EXPECT_EQ(container.read(C::region), Region::other);
    const int withoutRegion = page->rules()->rowCount();
    chip->menu()->actions().first()->trigger();
    settle();
    EXPECT_EQ(container.read(C::region), Region::ir);
    EXPECT_EQ(stored(u"region"_s), StoredValue(u"ir"_s));
    EXPECT_EQ(page->rules()->rowCount(), withoutRegion + 1) << "the bypass-region rule is merged back in";
    EXPECT_TRUE(chip->menu()->actions().first()->isChecked());
    // Every region of the menu has a flag picture; "other" is the globe.
    auto* flag = chip->findChild<RegionFlag*>();
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->hasPicture());
    // Seven codes for the eight menu entries, as "Other" has no picture. Iran's picture goes by
    // ir-shir here, while the stored region is ir.
    for (const char* code : {"ir-shir", "cn", "ru", "af", "id", "tr", "br"})
        EXPECT_TRUE(RegionFlag(QString::fromLatin1(code), 24, 6).hasPicture()) << code;
    EXPECT_FALSE(RegionFlag(u"other"_s, 24, 6).hasPicture());
    EXPECT_FALSE(RegionFlag(u"zz"_s, 24, 6).hasPicture()) << "a code without a picture keeps its letters";
    testsupport::saveScreenshot(page, u"settings_routingOptions_region_ir"_s);
}

// The language row and its picker show a language's country flag with the pictures of the flag views.
TEST_F(SettingsPagesTest, theLanguageRowAndPickerShowFlagPictures) {
    QWidget* page = open("general");
    auto* tile = page->findChild<LocalePrefTile*>();
    ASSERT_NE(tile, nullptr);
    auto* flag = tile->findChild<IPCountryFlag*>(u"flag"_s);
    ASSERT_NE(flag, nullptr);
    // The flag needs a country, not a language: English is shown with gb, and Persian below with
    // ir.
    EXPECT_EQ(flag->countryCode(), u"gb"_s);
    EXPECT_TRUE(flag->isVisible());
    tile->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    struct Case {
        int option;
        const char* code;
    };
    // en, fa, am … tr … zhTw: in the picker's order.
    for (const Case& c : {Case{0, "gb"}, Case{1, "ir"}, Case{2, "et"}, Case{24, "tr"}, Case{29, "tw"}}) {
        // Inside this loop the name hides the fixture's row() helper.
        auto* row = shown()->findChild<QRadioButton*>(u"option%1"_s.arg(c.option));
        ASSERT_NE(row, nullptr) << c.option;
        EXPECT_TRUE(testsupport::showsFlagPicture(row->icon(), QString::fromLatin1(c.code), row->iconSize().width()))
            << c.option;
    }
    testsupport::saveScreenshot(shown(), u"settings_language_picker"_s);
    pick(1);
    // The new language comes through the providers, so the flag is polled instead of being read
    // right after the click.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flag->countryCode() == u"ir"_s; }));
    delete page;
}

TEST_F(SettingsPagesTest, ipv6IsTurnedOnOnlyWhenConfirmedAndOtherChangesStoreAtOnce) {
    QWidget* page = open("routingOptions");
    auto* ipv6 = page->findChild<MenuOptionRow*>(u"ipv6-mode"_s);
    auto* balancer = page->findChild<MenuOptionRow*>(u"balancer-strategy"_s);
    ASSERT_NE(ipv6, nullptr);
    ASSERT_NE(balancer, nullptr);
    // The question belongs to the step from IPv4 only to a mode with IPv6, so the test must start
    // from there.
    ASSERT_EQ(container.read(C::ipv6Mode), IPv6Mode::ipv4Only);
    ipv6->choose(1);
    settle();
    // Passes with or without a question on screen; what counts is that the mode has not changed
    // without a confirmation.
    if (QDialog* question = shown()) {
        question->reject();
        settle();
    }
    EXPECT_EQ(container.read(C::ipv6Mode), IPv6Mode::ipv4Only) << "declined: IPv6 stays off";
    EXPECT_FALSE(ipv6->showsDescription());

    // Sets the mode through the notifier, past the row and its question. IPv6 is now on, so moving
    // on to another mode with IPv6 must not ask.
    container.notifier(C::ipv6Mode).update(IPv6Mode::preferIPv4);
    settle();
    ipv6->choose(2);
    settle();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(container.read(C::ipv6Mode), IPv6Mode::preferIPv6);
    EXPECT_TRUE(ipv6->showsDescription());
    EXPECT_EQ(ipv6->description(), u"IPv6 first, only through a proxy verified to carry it."_s);

    balancer->choose(1);
    settle();
    EXPECT_EQ(container.read(C::balancerStrategy), BalancerStrategy::consistentHash);
    EXPECT_EQ(balancer->description(), u"Each site always uses the same server"_s);
}

TEST_F(SettingsPagesTest, droppingARuleAsksTheStoreToReorder) {
    auto* page = static_cast<RoutingOptionsPage*>(open("routingOptions"));
    RuleListModel* model = page->rules();
    // The rule at index 2 is dragged below, which takes at least three rows.
    ASSERT_GE(model->rowCount(), 3);
    const QString third = model->index(2).data().toString();
    // mimeData hands a new object to the caller, and dropMimeData does not take it over, so the
    // pointer frees it here.
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(2)}));
    // Row 0 with an invalid parent index means a drop above the first rule.
    model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {});
    settle();
    EXPECT_EQ(model->index(0).data().toString(), third);
    // The stored rules must follow too: the first one carries position 0 after the move, so the
    // order is not just a matter of the view.
    EXPECT_EQ(container.read(rulesNotifierProvider).rules.first().list_order(), 0u);
}

} // namespace
