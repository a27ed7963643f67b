#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/settings/data/config_options.h"
#include "features/settings/pages/inbound_options_page.h"
#include "features/route_rules/rules_notifier.h"
#include "features/settings/pages/routing_options_page.h"
#include "features/route_rules/widget/rule_tile.h"
#include "features/settings/pages/settings_pages.h"
#include "features/settings/widget/preference_rows.h"
#include "plugins/clipboard.h"
#include "screenshots.h"
#include "settings_screen_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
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

// The settings pages over an offscreen window with preferences in memory and the real dialog views.
class SettingsPagesTest : public ::testing::Test {
protected:
    QWidget* open(const char* route) {
        platform::RouteState state;
        state.name = QString::fromLatin1(route);
        QWidget* page = settingsPage(container, state);
        EXPECT_NE(page, nullptr) << route;
        if (page)
            screen.add(page);
        settle();
        return page;
    }
    PreferenceRow* row(QWidget* page, const QString& name) {
        auto* found = page->findChild<PreferenceRow*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void tap(PreferenceRow* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, target->height() / 2));
        settle();
    }
    QDialog* shown() { return screen.shown(); }
    void typeAndSubmit(const QString& text) {
        settingstest::typeAndSubmit(shown(), text);
        settle();
    }
    void pick(int index) {
        settingstest::pick(shown(), index);
        settle();
    }
    StoredValue stored(const QString& key) { return store->values().value(key); }
    static void settle() { settingstest::settle(); }
    void pictures(QWidget*, const QString& name) { screen.pictures(u"settings_"_s + name); }

    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    platform::ProviderContainer container{settingstest::baseOverrides(store, dir.path(), clock), clock};
    settingstest::ScreenWindow screen{container, 900};
    QWidget* const window = screen.get();
};

TEST_F(SettingsPagesTest, everyPageOfTheSettingsBranchIsBuilt) {
    for (const char* route : {"settings", "general", "dnsOptions", "inboundOptions", "tlsTricks", "routingOptions"}) {
        QWidget* page = open(route);
        ASSERT_NE(page, nullptr);
        pictures(page, QString::fromLatin1(route));
        delete page;
    }
    platform::RouteState other;
    other.name = u"profiles"_s;
    EXPECT_EQ(settingsPage(container, other), nullptr);
}

TEST_F(SettingsPagesTest, dnsRowsStoreWhatIsTypedPickedAndToggled) {
    QWidget* page = open("dnsOptions");
    PreferenceRow* remote = row(page, u"remote-dns-address"_s);
    tap(remote);
    typeAndSubmit(u"not an address"_s);
    ASSERT_NE(shown(), nullptr) << "the dialog refuses and stays open";
    EXPECT_TRUE(shown()->findChild<QLabel*>(u"error"_s)->isVisibleTo(shown()));
    typeAndSubmit(u"udp://9.9.9.9"_s);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(stored(u"remote-dns-address"_s), StoredValue(u"udp://9.9.9.9"_s));
    EXPECT_EQ(remote->subtitle(), u"udp://9.9.9.9"_s);
    EXPECT_EQ(container.read(C::singboxConfigOptions).remoteDnsAddress, u"udp://9.9.9.9"_s);

    PreferenceRow* strategy = row(page, u"remote-dns-domain-strategy"_s);
    tap(strategy);
    pick(3);
    EXPECT_EQ(strategy->subtitle(), u"IPv4 only"_s);
    EXPECT_EQ(stored(u"remote-dns-domain-strategy"_s), StoredValue(u"ipv4_only"_s));

    auto* fake = page->findChild<QCheckBox*>(u"enable-fake-dns"_s);
    ASSERT_NE(fake, nullptr);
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
    EXPECT_TRUE(store->values().contains(u"remote-dns-address"_s));
    tap(row(page, u"remote-dns-address"_s));
    auto* reset = shown()->findChild<QPushButton*>(u"reset"_s);
    ASSERT_NE(reset, nullptr);
    reset->click();
    settle();
    EXPECT_FALSE(store->values().contains(u"remote-dns-address"_s));
}

TEST_F(SettingsPagesTest, inboundPortsAreCrossCheckedAndSubtitlesFollowTheMode) {
    QWidget* page = open("inboundOptions");
    const qint64 sharing = container.read(C::lanSharingPort);
    const qint64 proxy = container.read(C::mixedPort);
    tap(row(page, u"mixed-port"_s));
    for (const QString& bad : {QString::number(sharing), u"0"_s, u"65536"_s, u"080"_s, u""_s}) {
        typeAndSubmit(bad);
        ASSERT_NE(shown(), nullptr) << bad.toStdString();
    }
    typeAndSubmit(u"3456"_s);
    EXPECT_EQ(container.read(C::mixedPort), 3456);
    EXPECT_NE(proxy, 3456);

    container.notifier(C::serviceMode).update(ServiceMode::tun);
    container.notifier(C::localProxyInVpn).update(false);
    container.notifier(C::allowConnectionFromLan).update(false);
    settle();
    EXPECT_EQ(row(page, u"mixed-port"_s)->subtitle(), u"3456 · closed in VPN mode"_s);
    EXPECT_TRUE(row(page, u"direct-port"_s)->subtitle().endsWith(u"closed in VPN mode, unless shared"_s));
    container.notifier(C::allowConnectionFromLan).update(true);
    settle();
    EXPECT_FALSE(row(page, u"direct-port"_s)->subtitle().contains(u"·"_s));
    container.notifier(C::serviceMode).update(ServiceMode::systemProxy);
    settle();
    EXPECT_TRUE(row(page, u"local-proxy-authRow"_s)->subtitle().contains(u"Not asked as the system proxy"_s));
}

TEST_F(SettingsPagesTest, proxySecretIsTrimmedGeneratedAndRemovedOnlyWhenConfirmed) {
    QWidget* page = open("inboundOptions");
    container.notifier(C::localProxyAuth).update(true);
    settle();
    auto* secret = page->findChild<ProxySecretTile*>(u"lanSharingSecret"_s);
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(page->findChild<ProxySecretTile*>(u"localProxySecret"_s)->isVisibleTo(page));

    tap(secret);
    typeAndSubmit(u"abc"_s);
    ASSERT_NE(shown(), nullptr) << "three characters are refused";
    typeAndSubmit(u"  open-sesame  "_s);
    EXPECT_EQ(container.read(C::lanSharingPassword), u"open-sesame"_s);
    EXPECT_EQ(secret->subtitle(), u"••••••••"_s);
    secret->revealButton()->click();
    EXPECT_EQ(secret->subtitle(), u"open-sesame"_s);

    tap(secret);
    shown()->findChild<QPushButton*>(u"action"_s)->click();
    settle();
    const QString generated = container.read(C::lanSharingPassword);
    EXPECT_TRUE(QRegularExpression(u"^\\S{4}-\\S{4}$"_s).match(generated).hasMatch()) << generated.toStdString();

    tap(secret);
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
    tap(size);
    EXPECT_EQ(shown(), nullptr);

    container.notifier(C::enableTlsFragment).update(true);
    settle();
    ASSERT_TRUE(size->isEnabled());
    for (const QString& bad : {u"10-"_s, u"a-b"_s, u"1-2-3"_s, u""_s}) {
        tap(size);
        typeAndSubmit(bad);
        ASSERT_NE(shown(), nullptr) << bad.toStdString();
        shown()->reject();
        settle();
    }
    tap(size);
    typeAndSubmit(u"30-10"_s);
    EXPECT_EQ(container.read(C::tlsFragmentSize), (OptionalRange{30, 10}));
    tap(size);
    typeAndSubmit(u"20"_s);
    EXPECT_EQ(container.read(C::tlsFragmentSize), (OptionalRange{20, std::nullopt}));
    EXPECT_EQ(size->subtitle(), u"20"_s);

    container.notifier(C::fragmentPackets).update(u"3-7"_s);
    settle();
    EXPECT_EQ(row(page, u"fragment-packets"_s)->subtitle(), u"3-7"_s);
}

TEST_F(SettingsPagesTest, settingsRootHasItsSectionsAndNoResetRowWithoutTheHostVpn) {
    QWidget* page = open("settings");
    const auto sections = page->findChildren<SettingsSection*>();
    QStringList locations;
    for (auto* section : sections)
        locations << section->location();
    EXPECT_EQ(locations, (QStringList{u"/settings/general"_s, u"/settings/logs"_s, u"/settings/about"_s}));
    EXPECT_EQ(page->findChild<PreferenceRow*>(u"resetTunnel"_s), nullptr);
    EXPECT_EQ(row(page, u"accessLink"_s)->subtitle(), u"No access link yet"_s);
    window->resize(500, 900);
    settle();
    EXPECT_FALSE(page->findChild<QWidget*>(u"back"_s)->isVisible());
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
    for (const QString& label : labels)
        EXPECT_FALSE(label.contains(u'(')) << label.toStdString();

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
}

TEST_F(SettingsPagesTest, ipv6IsTurnedOnOnlyWhenConfirmedAndOtherChangesStoreAtOnce) {
    QWidget* page = open("routingOptions");
    auto* ipv6 = page->findChild<MenuOptionRow*>(u"ipv6-mode"_s);
    auto* balancer = page->findChild<MenuOptionRow*>(u"balancer-strategy"_s);
    ASSERT_NE(ipv6, nullptr);
    ASSERT_NE(balancer, nullptr);
    ASSERT_EQ(container.read(C::ipv6Mode), IPv6Mode::ipv4Only);
    ipv6->choose(1);
    settle();
    if (QDialog* question = shown()) {
        question->reject();
        settle();
    }
    EXPECT_EQ(container.read(C::ipv6Mode), IPv6Mode::ipv4Only) << "declined: IPv6 stays off";
    EXPECT_FALSE(ipv6->showsDescription());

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
    ASSERT_GE(model->rowCount(), 3);
    const QString third = model->index(2).data().toString();
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(2)}));
    model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {});
    settle();
    EXPECT_EQ(model->index(0).data().toString(), third);
    EXPECT_EQ(container.read(rulesNotifierProvider).rules.first().list_order(), 0u);
}

} // namespace
