/*
 * Checks the chain options page and the plain functions behind it. The first tests call those
 * functions directly for visibility and text parsing. The page tests change preferences, either
 * directly or through the real dialogs, and then compare the visible rows, their subtitles and the
 * stored values. The preferences live in a JSON file with a writer of its own, so the helpers that
 * change something wait for pending writes and then let the interface catch up before the next
 * check.
 */
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/logger/log_root.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/chain/model/chain_menu_choice.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/model/warp_options_logic.h"
#include "features/settings/pages/chain_options_page.h"
#include "features/settings/pages/settings_pages.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/region_flag.h"
#include "features/settings/widget/warp_hop_options.h"
#include "features/settings/widget/warp_tuning_sections.h"
#include "screenshots.h"
#include "settings_screen_support.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using C = ConfigOptions;
namespace wo = warp_options;

// The chain options page over an offscreen window, the preferences in a real file and the real dialog views.
class ChainOptionsPageTest : public ::testing::Test {
protected:
    // Builds the page through its route name. On a wrong page type it records a failure and
    // returns null, which the caller has to check.
    ChainOptionsPage* open() {
        platform::RouteState state;
        state.name = u"chainOptions"_s;
        auto* page = qobject_cast<ChainOptionsPage*>(settingsPage(container, state));
        EXPECT_NE(page, nullptr);
        if (page)
            screen.add(page);
        settle();
        return page;
    }
    // The task is held in a local while settle turns the event loop, so it stays alive until the
    // write has been answered. The option's type is nested in a template and cannot be deduced, so
    // callers name both types.
    template <typename T, typename P> void write(const typename PreferencesNotifier<T, P>::Provider& option, T value) {
        auto task = container.notifier(option).update(std::move(value));
        settle();
    }
    // Turns a hop on in a given mode by the same choice function the chain menu uses. That
    // function looks at the current status, so the result depends on what is on now.
    void turnOn(ChainType hop, ChainMode mode) {
        const auto choice = chainMenuChoice(hop, mode, container.read(C::chainStatus));
        // Either part of the choice may be absent, and then the matching preference stays as it
        // is.
        if (choice.status)
            write<ChainStatus, QString>(C::chainStatus, *choice.status);
        // Each hop has a mode preference of its own, so choosing a mode for one does not overwrite
        // the other's.
        if (choice.mode)
            write<ChainMode, QString>(hop == ChainType::extraSecurity ? C::extraSecurityMode : C::unblockerMode,
                                      *choice.mode);
    }
    // The rows of a view that show, by title, in order.
    static QStringList shownRows(QWidget* view) {
        QStringList titles;
        for (auto* row : view->findChildren<PreferenceRow*>()) {
            // Visibility is taken relative to the view, so a row inside a collapsed section is
            // left out while one merely scrolled away still counts. Section headers are rows too
            // and are left out by their object name.
            if (row->isVisibleTo(view) && row->objectName() != u"sectionHeader")
                titles << row->title();
        }
        return titles;
    }
    static QStringList shownSections(QWidget* view) {
        QStringList names;
        for (auto* section : view->findChildren<WarpTuningSection*>()) {
            if (section->isVisibleTo(view))
                names << section->objectName();
        }
        return names;
    }
    // Both hops have rows called Tunnel, License key and MTU, so the view decides which one is
    // meant. Hidden rows are passed over: a row in a section is found only after the section has
    // been expanded.
    PreferenceRow* rowTitled(QWidget* view, const QString& title) {
        for (auto* row : view->findChildren<PreferenceRow*>()) {
            if (row->title() == title && row->isVisibleTo(view))
                return row;
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }
    void tap(PreferenceRow* row) {
        ASSERT_NE(row, nullptr);
        // Emits the row's signal instead of sending a mouse event, so it works for rows outside
        // the visible part of the page too.
        Q_EMIT row->activated();
        settle();
    }
    QDialog* shown() { return screen.shown(); }
    void typeAndSubmit(const QString& text) {
        settingstest::typeAndSubmit(shown(), text);
        settle();
    }
    // Presses the reset button of the open dialog, which takes the value back to its default
    // instead of submitting a text.
    void resetInDialog() {
        QDialog* dialog = shown();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(u"reset"_s)->click();
        settle();
    }
    // Choices count from 0, so pick(1) takes the second one.
    void pick(int index) {
        settingstest::pick(shown(), index);
        settle();
    }
    QString fieldText() { return shown()->findChild<QLineEdit*>(u"field"_s)->text(); }
    // The file store answers a change once its writer thread has stored it.
    void settle() {
        // The order matters: the preferences change only after the file store has answered, and
        // the interface can follow only after that.
        EXPECT_TRUE(testsupport::waitUntil([this] { return store->pendingWrites() == 0; }));
        settingstest::settle(8);
    }
    void pictures(const QString& name) {
        screen.pictures(name, 8);
        settle();
    }

    // The directory comes first and is destroyed last, so it outlasts the store that writes into
    // it. The container and then the screen follow, each after what it uses.
    QTemporaryDir dir;
    testsupport::FakeClock clock;
    std::shared_ptr<JsonFileKeyValueStore> store = JsonFileKeyValueStore::open(dir.filePath(u"preferences.json"_s));
    // The active profile is fixed to none, which is why the page shows its main profile as "Not
    // set".
    platform::ProviderContainer container{
        settingstest::baseOverrides(store, dir.path(), clock,
                                    {platform::overrideWithValue(activeProfileProvider,
                                                                 platform::AsyncValue<std::optional<ProfileEntity>>::data(
                                                                     std::nullopt))}),
        clock};
    settingstest::ScreenWindow screen{container, 1400};
};

TEST(WarpOptionsLogicTest, tunnelAndEndpointDecideWhatShows) {
    // A hop whose bundle has all of the optional parts, so what the cases hide is hidden by the
    // tunnel or the endpoint alone.
    const wo::BundleShape unblocker{true, true, true, true, true, true};
    struct Case {
        WarpTunnel tunnel;
        bool address, noise, masque, awg;
    };
    // The unblocker's matrix with the endpoint Custom; the scanner follows the endpoint alone.
    for (const Case& c : {Case{WarpTunnel::auto_, true, true, true, true},
                          Case{WarpTunnel::wireguard, true, true, false, false},
                          Case{WarpTunnel::amneziaWg, true, true, false, true},
                          Case{WarpTunnel::masque, false, false, true, false}}) {
        const auto custom = wo::visibility(unblocker, c.tunnel, WarpEndpointSource::custom);
        // With the endpoint Custom, the first and the third field are the same for all four
        // tunnels. For WireGuard the expected value reads true, true, false, true, false, false:
        // an address and the noise section, but neither MASQUE nor AWG.
        EXPECT_EQ(custom, (wo::Visibility{true, c.address, false, c.noise, c.masque, c.awg})) << enumName(c.tunnel).toStdString();
        const auto scan = wo::visibility(unblocker, c.tunnel, WarpEndpointSource::scan);
        EXPECT_TRUE(scan.scanner);
        EXPECT_FALSE(scan.addressAndPort);
        EXPECT_FALSE(wo::visibility(unblocker, c.tunnel, WarpEndpointSource::profile).scanner);
        // An empty bundle wins over the tunnel and the endpoint: even Custom, which shows address
        // and port for other bundles, shows nothing here.
        EXPECT_EQ(wo::visibility({}, c.tunnel, WarpEndpointSource::custom), wo::Visibility{})
            << "the extra-security bundle shows no optional row or section";
    }
}

TEST(WarpOptionsLogicTest, textsBecomeValuesOrNothing) {
    // Unusable entries are dropped one by one and do not spoil the list: x is no number, 70000 is
    // above 65535 and 0 is no usable port, so 80 and 443 remain.
    EXPECT_EQ(wo::parseScannerPorts(u"80, 443, x, 70000, 0"_s), (QList<qint64>{80, 443}));
    EXPECT_EQ(wo::joinPorts({80, 443}), u"80, 443"_s);
    // Spaces around an entry are trimmed, and the empty entry between the two commas disappears.
    EXPECT_EQ(wo::splitList(u" 10.0.0.0/8 ,, 192.168.0.0/16 "_s), (QStringList{u"10.0.0.0/8"_s, u"192.168.0.0/16"_s}));
    EXPECT_EQ(wo::parseRangeRow(u"5-10"_s), (OptionalRange{5, 10}));
    // An empty text is a valid range with neither end set. That differs from the nullopt of the
    // next check, which stands for a text that cannot be read and must not be stored.
    EXPECT_EQ(wo::parseRangeRow(u""_s), OptionalRange{});
    EXPECT_EQ(wo::parseRangeRow(u"5-"_s), std::nullopt);
    // Blank text means 0 here, while 5x gives nothing at all, so a caller can tell a cleared field
    // from a mistyped one.
    EXPECT_EQ(wo::parseNumberTile(u"  "_s), 0);
    EXPECT_EQ(wo::parseNumberTile(u" 500 "_s), 500);
    EXPECT_EQ(wo::parseNumberTile(u"5x"_s), std::nullopt);
    // The bad values sit at the edges: 0 is just below the range and 65536 just above it, 080 has
    // a leading zero, and empty text is no port either.
    for (const QString& bad : {u"0"_s, u"65536"_s, u"080"_s, u""_s})
        EXPECT_EQ(wo::parsePort(bad), std::nullopt) << bad.toStdString();
    EXPECT_EQ(wo::parsePort(u"443"_s), 443);
    // Empty text gives no MTU, unlike the number tile, where it gives 0.
    EXPECT_EQ(wo::parseMtu(u""_s), std::nullopt);
    EXPECT_EQ(wo::parseMtu(u"1280"_s), 1280);
    // There are nine known modes. A stored mode outside them is added as a tenth, so the dialog
    // can still show what is in force.
    EXPECT_EQ(wo::noiseModeChoices(u"odd"_s).size(), 10);
    EXPECT_EQ(wo::noiseModeChoices(u"quic"_s).size(), 9);
    EXPECT_FALSE(wo::noiseCustomized({}, {}, {}, u""_s));
    // One end of one range is enough to count as customized.
    EXPECT_TRUE(wo::noiseCustomized({}, {}, OptionalRange{1, std::nullopt}, u""_s));
}

TEST_F(ChainOptionsPageTest, levelsShowTheRowsOfTheHopThatIsOn) {
    ChainOptionsPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mainProfileText(), u"Not set"_s);
    auto* extra = page->findChild<ChainHopRows*>(u"extraSecurityRows"_s);
    auto* unblocker = page->findChild<ChainHopRows*>(u"unblockerRows"_s);
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(unblocker, nullptr);
    // With the chain off, neither hop shows a row, which gives the later steps a clean start.
    EXPECT_TRUE(shownRows(extra).isEmpty());
    EXPECT_TRUE(shownRows(unblocker).isEmpty());
    pictures(u"chain_options_off"_s);

    turnOn(ChainType::extraSecurity, ChainMode::warp);
    // Only these three rows: this hop has no Endpoint row and no tuning sections.
    EXPECT_EQ(shownRows(extra), (QStringList{u"Tunnel"_s, u"License key"_s, u"MTU"_s}));
    EXPECT_TRUE(shownSections(extra).isEmpty());
    EXPECT_TRUE(shownRows(unblocker).isEmpty());
    write<WarpTunnel, QString>(C::extraSecurityWarpTunnel, WarpTunnel::masque);
    // MASQUE adds a section for the unblocker, but this hop has none to show, so the count stays
    // at 3.
    EXPECT_EQ(shownRows(extra).size(), 3);

    turnOn(ChainType::unblocker, ChainMode::psiphon);
    EXPECT_TRUE(shownRows(extra).isEmpty()) << "one hop at a time";
    EXPECT_EQ(shownRows(unblocker), (QStringList{u"Select server region"_s, u"Conduit pairing ID"_s}));
    PreferenceRow* region = rowTitled(unblocker, u"Select server region"_s);
    EXPECT_EQ(region->subtitle(), u"Auto"_s);
    tap(region);
    pick(20); // jp, after auto and 19 countries
    EXPECT_EQ(region->subtitle(), u"Japan (jp)"_s);
    // The file keeps the enum name, while the row shows the country with its code.
    EXPECT_EQ(store->values().value(u"unblocker-psiphon-region"_s), StoredValue(u"japan"_s));
    EXPECT_NE(region->findChild<RegionFlag*>(), nullptr) << "the flag of the picked country";

    PreferenceRow* pairing = rowTitled(unblocker, u"Conduit pairing ID"_s);
    EXPECT_EQ(pairing->subtitle(), u"Not set"_s);
    tap(pairing);
    typeAndSubmit(u"   "_s);
    EXPECT_EQ(container.read(C::unblockerPsiphonConduitPairingId), u"   "_s) << "stored as typed";
    tap(pairing);
    EXPECT_EQ(fieldText(), u"   "_s) << "the editor shows the stored text in full";
    typeAndSubmit(u"pair-secret-1"_s);
    EXPECT_FALSE(pairing->subtitle().contains(u"pair"_s)) << "a secret is not shown on the row";
    pictures(u"chain_options_psiphon"_s);

    turnOn(ChainType::unblocker, ChainMode::warp);
    // Only the first four rows are compared, so whatever follows MTU does not matter here.
    EXPECT_EQ(shownRows(unblocker).mid(0, 4),
              (QStringList{u"Tunnel"_s, u"License key"_s, u"Endpoint"_s, u"MTU"_s}));
    EXPECT_EQ(shownSections(unblocker),
              (QStringList{u"scannerSection"_s, u"noiseSection"_s, u"masqueSection"_s, u"awgSection"_s}));
    // An untouched section is collapsed, reads Auto and hides its reset button, since there is
    // nothing to reset.
    for (auto* section : unblocker->findChildren<WarpTuningSection*>()) {
        EXPECT_EQ(section->header()->subtitle(), u"Auto"_s);
        EXPECT_FALSE(section->resetButton()->isVisibleTo(section));
        EXPECT_FALSE(section->isExpanded());
    }
    EXPECT_EQ(rowTitled(unblocker, u"Endpoint"_s)->subtitle(), u"Scan"_s);
    EXPECT_EQ(rowTitled(unblocker, u"License key"_s)->subtitle(), u"Not set"_s);
    pictures(u"chain_options_warp"_s);

    turnOn(ChainType::unblocker, ChainMode::psiphon);
    EXPECT_EQ(rowTitled(unblocker, u"Select server region"_s)->subtitle(), u"Japan (jp)"_s)
        << "a hop's values come back with it";
}

TEST_F(ChainOptionsPageTest, warpRowsFollowTunnelAndEndpoint) {
    // The hop is turned on before the page opens, so this also covers a page that starts with the
    // rows showing.
    turnOn(ChainType::unblocker, ChainMode::warp);
    ChainOptionsPage* page = open();
    auto* warp = page->findChild<WarpHopOptions*>(u"unblockerWarpOptions"_s);
    ASSERT_NE(warp, nullptr);
    tap(rowTitled(warp, u"Endpoint"_s));
    // The third endpoint choice is Custom, which brings up Address and Port. The second tunnel
    // choice then leaves only the noise section, as the WireGuard case of the visibility test
    // says.
    pick(2);
    tap(rowTitled(warp, u"Tunnel"_s));
    pick(1);
    EXPECT_EQ(shownRows(warp).mid(0, 6), (QStringList{u"Tunnel"_s, u"License key"_s, u"Endpoint"_s, u"Address"_s,
                                                      u"Port"_s, u"MTU"_s}));
    EXPECT_EQ(shownSections(warp), QStringList{u"noiseSection"_s});
    tap(rowTitled(warp, u"Port"_s));
    for (const QString& bad : {u"0"_s, u"65536"_s}) {
        typeAndSubmit(bad);
        // A refused port leaves the stored value at 0, the value that stands for Auto.
        EXPECT_EQ(container.read(C::unblockerWarpPort), 0) << bad.toStdString();
        // The submit closed the dialog, so it is opened again. After the last pass it stays open
        // for the valid port below.
        tap(rowTitled(warp, u"Port"_s));
    }
    typeAndSubmit(u"443"_s);
    EXPECT_EQ(rowTitled(warp, u"Port"_s)->subtitle(), u"443"_s);
    tap(rowTitled(warp, u"Port"_s));
    resetInDialog();
    EXPECT_EQ(rowTitled(warp, u"Port"_s)->subtitle(), u"Auto"_s);
    tap(rowTitled(warp, u"MTU"_s));
    typeAndSubmit(u"1280"_s);
    EXPECT_EQ(container.read(C::unblockerWarpMtu), 1280);
    EXPECT_EQ(rowTitled(warp, u"MTU"_s)->subtitle(), u"1280"_s);

    // Written straight to the preference and not through the dialog, so the page has to follow a
    // change it did not make.
    write<WarpTunnel, QString>(C::unblockerWarpTunnel, WarpTunnel::masque);
    EXPECT_FALSE(shownRows(warp).contains(u"Address"_s));
    EXPECT_EQ(shownSections(warp), QStringList{u"masqueSection"_s});
    EXPECT_EQ(container.read(C::unblockerWarpMtu), 1280) << "hidden values stay";
}

TEST_F(ChainOptionsPageTest, sectionsTellCustomizedAndResetAsAWhole) {
    turnOn(ChainType::unblocker, ChainMode::warp);
    ChainOptionsPage* page = open();
    auto* scanner = page->findChild<WarpTuningSection*>(u"scannerSection"_s);
    ASSERT_NE(scanner, nullptr);
    // The section must be expanded first, because the rows inside a collapsed one cannot be found.
    tap(scanner->header());
    EXPECT_TRUE(scanner->isExpanded());
    tap(rowTitled(scanner, u"Max RTT (ms)"_s));
    EXPECT_EQ(fieldText(), QString()) << "0 opens an empty field";
    typeAndSubmit(u""_s);
    // Empty text is stored as 0, the value the field started from, so the section does not count
    // as customized.
    EXPECT_EQ(container.read(C::unblockerWarpScanner).maxRtt, 0);
    EXPECT_FALSE(scanner->isCustomized());
    tap(rowTitled(scanner, u"Max RTT (ms)"_s));
    typeAndSubmit(u"500"_s);
    EXPECT_EQ(scanner->header()->subtitle(), u"Customized"_s);
    EXPECT_TRUE(scanner->resetButton()->isVisibleTo(scanner));
    tap(rowTitled(scanner, u"Ports"_s));
    // The same text as in the parser test, now through the dialog: the row shows the two kept
    // ports, not what was typed.
    typeAndSubmit(u"80, 443, x, 70000, 0"_s);
    EXPECT_EQ(container.read(C::unblockerWarpScanner).ports, (QList<qint64>{80, 443}));
    EXPECT_EQ(rowTitled(scanner, u"Ports"_s)->subtitle(), u"80, 443"_s);
    EXPECT_EQ(container.read(C::unblockerWarpScanner).maxRtt, 500) << "each change keeps the other fields";
    pictures(u"chain_options_warp_tuning"_s);
    scanner->resetButton()->click();
    settle();
    EXPECT_EQ(container.read(C::unblockerWarpScanner), SingboxWarpScannerOption{});
    // The reset removes the key from the store instead of writing the default value under it.
    EXPECT_FALSE(store->values().contains(u"unblocker-warp-scanner"_s));
    EXPECT_EQ(scanner->header()->subtitle(), u"Auto"_s);

    auto* noise = page->findChild<WarpTuningSection*>(u"noiseSection"_s);
    tap(noise->header());
    tap(rowTitled(noise, u"Noise count"_s));
    typeAndSubmit(u"5-10"_s);
    EXPECT_EQ(rowTitled(noise, u"Noise count"_s)->subtitle(), u"5-10"_s);
    EXPECT_TRUE(noise->isCustomized());
    tap(rowTitled(noise, u"Noise count"_s));
    typeAndSubmit(u"5-"_s);
    EXPECT_EQ(container.read(C::unblockerWarpNoise), (OptionalRange{5, 10})) << "an unreadable range changes nothing";
    // This mode is not among the dialog's choices, as if it had come from elsewhere. The row shows
    // it as it stands.
    write<QString, QString>(C::unblockerWarpNoiseMode, u"odd-mode"_s);
    EXPECT_EQ(rowTitled(noise, u"Noise mode"_s)->subtitle(), u"odd-mode"_s);
    tap(rowTitled(noise, u"Noise mode"_s));
    // The option names count from 0, so option9 is the tenth button.
    EXPECT_NE(shown()->findChild<QRadioButton*>(u"option9"_s), nullptr) << "the stored mode is a tenth choice";
    pick(3);
    EXPECT_EQ(container.read(C::unblockerWarpNoiseMode), u"quic"_s);
    // The noise count and the noise mode are separate preferences, and the section's one button
    // has to clear both.
    noise->resetButton()->click();
    settle();
    EXPECT_EQ(container.read(C::unblockerWarpNoise), OptionalRange{});
    EXPECT_EQ(container.read(C::unblockerWarpNoiseMode), QString());
    EXPECT_FALSE(noise->isCustomized());

    auto* masque = page->findChild<WarpTuningSection*>(u"masqueSection"_s);
    tap(masque->header());
    EXPECT_FALSE(shownRows(masque).contains(u"ECH config"_s));
    // The row works as a switch: this tap shows the ECH rows, and the same tap further down hides
    // them again.
    tap(rowTitled(masque, u"Encrypted Client Hello"_s));
    ASSERT_TRUE(shownRows(masque).contains(u"ECH config"_s));
    tap(rowTitled(masque, u"ECH config"_s));
    typeAndSubmit(u"  config-text  "_s);
    tap(rowTitled(masque, u"Encrypted Client Hello"_s));
    EXPECT_FALSE(shownRows(masque).contains(u"ECH query name"_s));
    EXPECT_EQ(container.read(C::unblockerWarpMasque).echConfig, u"config-text"_s) << "trimmed, and kept while hidden";
    tap(rowTitled(masque, u"HTTP version"_s));
    pick(1);
    // The stored value is the short h3, while the row shows the readable name.
    EXPECT_EQ(container.read(C::unblockerWarpMasque).vhttp, u"h3"_s);
    EXPECT_EQ(rowTitled(masque, u"HTTP version"_s)->subtitle(), u"HTTP/3"_s);
}

TEST_F(ChainOptionsPageTest, secretsStayInTheOwnerOnlyPreferencesFileAndOutOfTheLog) {
    turnOn(ChainType::extraSecurity, ChainMode::warp);
    ChainOptionsPage* page = open();
    // Declared before the listener that appends to it, so it is still there when the listener
    // goes.
    QStringList logged;
    // Listening starts before the first secret is typed, so a message logged while it is being
    // saved would be caught. The handle has to stay in scope for as long as records are wanted.
    const auto listening = processLogRoot().listen([&](const LogRecord& record) { logged << record.message; });
    PreferenceRow* key = rowTitled(page, u"License key"_s);
    tap(key);
    typeAndSubmit(u"warp-key-1234"_s);
    EXPECT_FALSE(key->subtitle().contains(u"1234"_s));
    tap(key);
    // The full text appears only in the editor; the row's subtitle checked above must not contain
    // it.
    EXPECT_EQ(fieldText(), u"warp-key-1234"_s);
    // Closes the editor without a change, so the next row can open a dialog of its own.
    shown()->reject();
    settle();
    turnOn(ChainType::extraSecurity, ChainMode::psiphon);
    tap(rowTitled(page, u"Conduit pairing ID"_s));
    typeAndSubmit(u"pairing-5678"_s);

    QFile file(dir.filePath(u"preferences.json"_s));
    // The file is read from disk below, so it must exist and have content first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return file.exists() && file.size() > 0; }));
    // Masks out the read and write bits of the group and of others, and the result must be empty.
    // With owner read and write alone, it is.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto dump = nlohmann::json::parse(file.readAll().toStdString());
    // The license key is still in the file although the mode has moved on to psiphon: switching
    // modes does not erase a hop's other values.
    EXPECT_EQ(dump.at("extra-security-warp-license-key"), "warp-key-1234");
    EXPECT_EQ(dump.at("extra-security-psiphon-conduit-pairing-id"), "pairing-5678");
    EXPECT_EQ(dump.at("extra-security-mode"), "psiphon");

    // The text form of the whole configuration is checked together with the log messages, so a
    // secret in either one fails the test.
    logged << container.read(C::singboxConfigOptions).toString();
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(u"warp-key-1234"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"pairing-5678"_s)) << line.toStdString();
    }
}

} // namespace
