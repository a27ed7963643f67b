/*
 * Drives the keep-top and keep-tags dialogs, the footer and the proxy info dialog as real widgets,
 * with clicks, keys and a hand-moved clock. Most dialog tests open a DialogHost over the fixture's
 * container, start the request through a notifier as a probed coroutine, wait until the dialog is
 * on top, act on it and then check the answer and the stored profile. Other tests build the
 * widgets directly. Along the way pictures are saved in both themes, so theme, layout direction
 * and clock position have to be set before each one and put back afterwards.
 */
#include "core/ambient/ambient.h"
#include "core/preferences/preferences.h"
#include "features/proxy/widget/keep_top/keep_top_controls.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/proxy_info_dialog.h"
#include "core/theme/widget/busy_indicator.h"
#include "features/proxy/keep_top/keep_tags_runs.h"
#include "features/proxy/widget/keep_top/keep_tags_dialog.h"
#include "features/proxy/widget/keep_top/keep_top_dialog.h"
#include "features/proxy/widget/keep_top/keep_top_footer.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/widget/proxy_grid_model.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "features/proxy/widget/keep_top/keep_tags_rows.h"
#include "features/proxy/widget/keep_top/keep_tags_tray.h"
#include "features/proxy/widget/keep_top/keep_top_run_bar.h"
#include "core/widget/reveal.h"
#include "keep_top_fixture.h"
#include "motion_table.h"
#include "screenshots.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace keeptoptest;
using namespace Qt::StringLiterals;

namespace {

// Only the first "awake" tags get an item. The others are missing from the group, which is how a
// proxy counts as asleep.
kcore::OutboundGroup groupOfTags(const QStringList& tags, int awake) {
    kcore::OutboundGroup group;
    group.set_tag("select");
    for (int i = 0; i < tags.size() && i < awake; ++i) {
        auto* item = group.add_items();
        item->set_tag(tags.at(i).toStdString());
        item->set_tag_display(tags.at(i).toStdString());
        item->set_type("VLESS");
        // Every fifth item is untested and the rest get slower by 97 ms per index: index 0 has
        // 120, 1 has 217, 4 has 0, 5 has 605 and 9 has 0 again. Several tests below rely on 4 and
        // 9 being the untested ones among twelve.
        item->set_url_test_delay(i % 5 == 4 ? 0 : 120 + i * 97);
    }
    return group;
}

// The eight names repeat with a rising number to keep the tags unique: index 0 ends in 1, index 8
// is the same city with 2. Index 1 is London, 2 Paris, 3 New York and 7 Istanbul.
QStringList sampleTags(int n) {
    const char* flags[] = {"🇩🇪 Frankfurt", "🇬🇧 London", "🇫🇷 Paris", "🇺🇸 New York", "🇳🇱 Amsterdam", "🇯🇵 Tokyo",
                           "🇧🇷 São Paulo", "🇹🇷 Istanbul"};
    QStringList tags;
    for (int i = 0; i < n; ++i)
        tags.append(QString::fromUtf8(flags[i % 8]) + u' ' + QString::number(i / 8 + 1));
    return tags;
}

// The tags go into the JSON unescaped, so they must not contain quotes or backslashes. Indexes 0,
// 3, 6 and so on are trojan, the others vless, which gives the protocol filter two entries.
QByteArray configOf(const QStringList& tags) {
    QByteArray json = R"({"outbounds": [)";
    for (int i = 0; i < tags.size(); ++i)
        json += (i ? "," : "") + QByteArray(R"({"tag": ")") + tags.at(i).toUtf8() + R"(", "type": ")" +
                (i % 3 ? "vless" : "trojan") + "\"}";
    return json + "]}";
}

// The real dialog views over an offscreen window, with the keep-top container of the fixture.
class KeepTopScreens : public ::testing::Test {
protected:
    // A busy indicator that moved would make the pictures differ from run to run, and the light
    // theme is the common start for every test.
    KeepTopScreens() {
        BusyIndicator::setAnimated(false);
        testsupport::applyTestTheme(false);
        window->resize(1000, 900);
        window->show();
    }
    // The theme outlives the test object, so it is put back for whichever test runs next.
    ~KeepTopScreens() override { testsupport::applyTestTheme(false); }

    void open(KeepTopFixture& fixture) {
        // The window is passed as the parent, so the host goes with it and is not deleted here.
        host = new DialogHost(*fixture.container, appDialogViews(*fixture.container), window.get());
    }
    QDialog* shown() { return testsupport::topDialog(host); }
    template <typename W> W* child(const char* name) { return testsupport::topDialogChild<W>(host, name); }
    // Saves one picture per theme and size. An invalid QSize() lets the view take its own size and
    // leaves the width out of the file name, so a list should hold at most one of those.
    void pictures(QWidget* view, const QString& name, QList<QSize> sizes) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            for (const auto& size : sizes) {
                if (size.isValid())
                    view->resize(size);
                else
                    view->adjustSize();
                // Lets the new theme and size reach the layout before the picture is taken.
                QCoreApplication::processEvents();
                testsupport::saveScreenshot(view, name + (dark ? u"-dark"_s : u"-light"_s) +
                                                      (size.isValid() ? u"-"_s + QString::number(size.width()) : QString()));
            }
        }
        testsupport::applyTestTheme(false);
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
};

} // namespace

TEST_F(KeepTopScreens, keepTopDialogAnswersWithItsState) {
    // Real dialogs are needed here: the scripted ones would answer at once and no window would
    // open.
    KeepTopFixture fixture("p1", std::nullopt, true);
    open(fixture);
    auto& dialogs = fixture.container->notifier(dialogNotifierProvider);
    const std::vector<RegionCount> countries{{"DE", 400}, {"US", 300}, {"FR", 200}, {"BR", 100}};
    // The coroutine stays suspended while the dialog is open; the probe keeps it and later shows
    // its result.
    auto answer = testsupport::probe(dialogs.showKeepTop(countries, 1000, {"DE"}, 5, true));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(child<QLabel>("keepRatio")->text(), u"5 / 1000"_s);
    EXPECT_TRUE(child<QPushButton>("keepButton")->text().startsWith(u"Keep the 5 fastest"_s));
    // The dots light up over this time, so the picture would otherwise catch them unlit.
    fixture.clock.advance(KeepTopDots::lightingTime);
    pictures(shown(), u"keep-top-dialog"_s, {QSize()});
    // Picking by hand closes the dialog with a keep of 0 as its signal, while the regions and the
    // quick test are answered as they stood.
    QTest::mouseClick(child<QPushButton>("pickByHand"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ((*answer->value)->keep, 0);
    EXPECT_EQ((*answer->value)->countries, QStringList{"DE"});
    EXPECT_TRUE((*answer->value)->quick);
    // With -2 the number of working proxies is unknown in advance and shown as "?"; with -1 all
    // are kept, so both sides show the total.
    EXPECT_EQ(keepTopRatio(-2, 120), u"? / 120"_s);
    EXPECT_EQ(keepTopRatio(-1, 30), u"30 / 30"_s);
}

// "Working ones" (keep -2): the dots shimmer while decorative loops may move, and stand still with "reduce
// animations" on or once ambient motion has stopped.
TEST_F(KeepTopScreens, theWorkingChoiceShimmersOnTheAmbientClock) {
    KeepTopFixture fixture("p1", std::nullopt, true);
    open(fixture);
    auto& dialogs = fixture.container->notifier(dialogNotifierProvider);
    auto ambient = fixture.container->read(ambientProvider);
    // Ambient motion is allowed for this test and forbidden again at its end; without it the dots
    // would stand still from the start.
    ambient->motion.allowAmbientMotion(true);
    auto answer = testsupport::probe(dialogs.showKeepTop({{"DE", 400}, {"US", 300}}, 700, {}, -2, true));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(child<QLabel>("keepRatio")->text(), u"? / 700"_s);
    auto* dots = child<KeepTopDots>("keepTopDots");
    ASSERT_NE(dots, nullptr);
    EXPECT_TRUE(dots->shimmering());
    fixture.clock.advance(KeepTopDots::lightingTime);
    pictures(shown(), u"keep-top-dialog-working"_s, {QSize()});
    // The preference is changed while the dialog is open: the dots must follow it both ways
    // without being built again.
    testsupport::probe(fixture.container->notifier(Preferences::reduceAnimations).update(true));
    EXPECT_FALSE(dots->shimmering());
    testsupport::probe(fixture.container->notifier(Preferences::reduceAnimations).update(false));
    EXPECT_TRUE(dots->shimmering());
    fixture.clock.advance(std::chrono::seconds(11)); // ambient motion ends 10 s after its last wake
    EXPECT_FALSE(dots->shimmering());
    ambient->motion.allowAmbientMotion(false);
    // The dialog is dismissed so that the waiting coroutine ends while the fixture still exists.
    QTest::keyClick(shown(), Qt::Key_Escape);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer->done; }));
}

TEST_F(KeepTopScreens, keepTagsDialogOfflineThenLiveWakesAndCancelRestores) {
    const QStringList tags = sampleTags(40);
    KeepTopFixture fixture("p1", std::nullopt, true);
    // A keep of 5 and one saved tag are the state that cancelling has to bring back at the end.
    fixture.store(profileWith("p1", [] {
        UserOverride o;
        o.keepTop = 5;
        o.keepTags = QStringList{sampleTags(40).at(3)};
        return o;
    }()));
    fixture.writeConfig("p1", configOf(tags));
    open(fixture);
    // This runs the whole path of a pick: the tags come from the configuration file written above,
    // the dialog shows them, and the result says whether a choice was confirmed.
    auto picking = testsupport::probe(fixture.notifier().pick(fixture.profiles->rows.at("p1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    auto* dialog = static_cast<KeepTagsDialog*>(shown());
    // Offline: the connect card, no answering chip, no floating buttons.
    EXPECT_TRUE(child<QWidget>("connectCard")->isVisibleTo(dialog));
    EXPECT_EQ(child<QPushButton>("answeringChip"), nullptr);
    EXPECT_FALSE(child<QToolButton>("testDelay")->isVisibleTo(dialog));
    // Offline no delay is known, so no row is filtered out and all 40 tags are listed.
    EXPECT_EQ(dialog->model().view().shown.size(), 40);
    pictures(dialog, u"keep-tags-offline"_s, {QSize(760, 820)});

    // Connected with 12 of 40 awake: the dialog wakes the profile at once.
    fixture.setGroup(groupOfTags(tags, 12));
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runs().woken(); }));
    // Waking stores a keep of -1, which lets the profile run every proxy. The save runs as a
    // coroutine, so it is waited for apart from the woken flag.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.stored().keepTop == -1; }));
    EXPECT_FALSE(child<QWidget>("connectCard")->isVisibleTo(dialog));
    EXPECT_TRUE(child<QToolButton>("testDelay")->isVisibleTo(dialog));
    // The sort, the paused rows and the chosen chip are set for the pictures; none of it may
    // survive the cancel.
    dialog->model().setSort(KeepTagsSort::ping);
    dialog->model().flipStatus(KeepTagsStatus::paused);
    QTest::mouseClick(child<QPushButton>("chosenChip"), Qt::LeftButton);
    pictures(dialog, u"keep-tags-live"_s, {QSize(760, 820), QSize(520, 820)});

    QTest::mouseClick(child<QPushButton>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picking->done; }));
    EXPECT_EQ(picking->value, false);
    // The stored keep returns from -1 to 5. This is waited for separately, because the pick may
    // answer before the restoring save is through.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.stored().keepTop == 5; }));
    EXPECT_EQ(fixture.stored().keepTags, QStringList{tags.at(3)});
}

// The pick rows are proxy tiles: the outbound with its flag and speeds, the chosen and pinged marks, no tests of their
// own, the details on a right click; a live opening pings what the answering filter hides.
TEST_F(KeepTopScreens, keepTagsRowsAreProxyTiles) {
    const QStringList tags = sampleTags(12);
    kcore::OutboundGroup group = groupOfTags(tags, 12);
    // These codes differ from the flags in the tags on purpose: the tag at index 2 says Paris but
    // its address is in JP, which shows below which of the two the row carries.
    const char* codes[] = {"FI", "SE", "JP", "SG", "DE", "GB", "FR", "US", "NO", "CH", "AU", "IN"};
    for (int i = 0; i < group.items_size(); ++i) {
        group.mutable_items(i)->mutable_ipinfo()->set_ip("203.0.113.9");
        group.mutable_items(i)->mutable_ipinfo()->set_country_code(codes[i]);
    }
    group.mutable_items(2)->set_upload_speed(2'500'000);
    group.mutable_items(2)->set_download_speed(9'000'000);
    KeepTopFixture fixture("p1", group, true);
    fixture.store(profileWith("p1", UserOverride{}));
    fixture.writeConfig("p1", configOf(tags));
    open(fixture);
    auto picking = testsupport::probe(fixture.notifier().pick(fixture.profiles->rows.at("p1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    auto* dialog = static_cast<KeepTagsDialog*>(shown());
    ProxyGridView* list = dialog->pickList();
    EXPECT_FALSE(list->tileDelegate()->testable());

    // Opened live with the answering filter on: the never-tested proxies were asked for their delay.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.actions().pinged.empty(); }));
    // Indexes 4 and 9 have a delay of 0 in groupOfTags(), so these two are asked for and the other
    // ten are the rows shown.
    EXPECT_EQ(fixture.actions().pinged.front(), (QStringList{tags.at(4), tags.at(9)}));
    ProxyListModel* rows = list->grid()->source();
    EXPECT_EQ(rows->rowCount(), 10) << "the answering proxies";
    const int speedy = rows->rowOf(tags.at(2).toStdString());
    ASSERT_GE(speedy, 0);
    EXPECT_EQ(rows->outbound(speedy).ipinfo().country_code(), "JP");
    EXPECT_TRUE(speedsShown(rows->outbound(speedy))) << "the speed chip";
    EXPECT_EQ(rows->outbound(speedy).upload_speed(), 2'500'000);

    // A tap anywhere on a tile chooses it, the speed chip included (its tests are off here).
    const QRect cell = list->tileRect(tags.at(2));
    // The click point comes from the geometry function of the tiles, so the test still hits the
    // chip if the layout changes.
    const QPoint chip = proxyTileGeometry(QRectF(cell), false, true).chip.center().toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip);
    EXPECT_EQ(dialog->model().choices().chosen, QStringList{tags.at(2)});
    EXPECT_TRUE(fixture.actions().speedTested.isEmpty());
    // The row is looked up again, as a choice can rebuild or reorder the list and the earlier
    // number may be stale.
    EXPECT_TRUE(rows->data(rows->index(rows->rowOf(tags.at(2).toStdString())), ProxyListModel::SelectedRole).toBool());

    // The delay test marks the shown rows as pinged: their delay areas loop.
    QTest::mouseClick(child<QToolButton>("testDelay"), Qt::LeftButton);
    // The first entry is the ping on opening, so the button's own request is the second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.actions().pinged.size() == 2; }));
    EXPECT_TRUE(rows->data(rows->index(0), ProxyTileDelegate::PingingRole).toBool());
    pictures(dialog, u"keep-tags-tiles"_s, {QSize(800, 820), QSize(500, 820)});
    // The direction holds for the whole application and must be set back, or the later pictures
    // and tests would be mirrored.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    dialog->resize(800, 820);
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(dialog, u"keep-tags-tiles-rtl-light-800"_s);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    // A right click opens the outbound's details over the dialog.
    const QPoint at = list->tileRect(tags.at(5)).center();
    // The event goes straight to the viewport and needs the point twice: in viewport coordinates
    // to find the tile and in global ones for the screen position.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != dialog; }));
    EXPECT_NE(qobject_cast<ProxyInfoDialog*>(shown()), nullptr);
    shown()->reject();
    // Closing the details must uncover the same picker again, with its pick still waiting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() == dialog; }));
    QTest::mouseClick(child<QPushButton>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picking->done; }));
}

TEST_F(KeepTopScreens, keepTagsConfirmStoresTheChoiceOnTheKeepOfBefore) {
    const QStringList tags = sampleTags(12);
    // All twelve proxies are loaded, so the dialog opens live with nothing asleep to wake.
    KeepTopFixture fixture("p1", groupOfTags(tags, 12), true);
    fixture.store(profileWith("p1", [] {
        UserOverride o;
        o.keepTop = 7;
        return o;
    }()));
    fixture.writeConfig("p1", configOf(tags));
    open(fixture);
    auto picking = testsupport::probe(fixture.notifier().pick(fixture.profiles->rows.at("p1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    auto* dialog = static_cast<KeepTagsDialog*>(shown());
    // With nothing chosen there is nothing to store, so confirming is blocked.
    EXPECT_FALSE(child<QPushButton>("confirm")->isEnabled());
    QTest::mouseClick(child<QPushButton>("selectFastest"), Qt::LeftButton);
    // Two of the twelve, indexes 4 and 9, have no delay, which leaves ten.
    EXPECT_EQ(dialog->model().choices().chosen.size(), 10);
    QTest::mouseClick(child<QPushButton>("confirm"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picking->done; }));
    EXPECT_EQ(picking->value, true);
    EXPECT_EQ(fixture.stored().keepTags->size(), 10);
    // Confirming writes the tags and leaves the keep of 7 alone, unlike a wake, which would have
    // set it to -1.
    EXPECT_EQ(fixture.stored().keepTop, 7);
}

TEST_F(KeepTopScreens, footerShowsTheKeptNumbers) {
    const QStringList tags = sampleTags(120);
    KeepTopFixture fixture("p1");
    fixture.store(profileWith("p1", [] {
        UserOverride o;
        o.keepTop = 5;
        o.keepTopCountries = QStringList{"DE"};
        return o;
    }()));
    fixture.writeConfig("p1", configOf(tags));
    // The fixture started with an active profile without settings; adding the stored one makes the
    // footer see the keep of 5 and the region.
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    auto holder = std::make_unique<QWidget>();
    holder->resize(640, 420);
    auto* footer = new KeepTopFooter(*fixture.container, holder.get());
    kcore::OutboundGroup group = groupOfTags(tags, 120);
    for (int i = 0; i < group.items_size(); ++i) {
        // Five proxies are awake and 115 rest. The resting ones lose their delay except index 7,
        // which gets 40; the best awake one has 120.
        group.mutable_items(i)->set_resting(i >= 5);
        if (i >= 5)
            group.mutable_items(i)->set_url_test_delay(i == 7 ? 40 : 0);
    }
    footer->setGroup(std::make_shared<const kcore::OutboundGroup>(group));
    holder->show();
    // The total appears without the clock moving, so the entrance checked next is still at its
    // start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return footer->findChild<QLabel*>("ofTotal")->text() == u"/ 120"_s; }));
    EXPECT_LT(footer->entrance().progress(), 1.0) << "the card fades and rises in when first shown";
    fixture.clock.advance(std::chrono::milliseconds(500)); // the number counts to its first known value
    EXPECT_EQ(footer->entrance().progress(), 1.0);
    EXPECT_EQ(footer->graphicsEffect(), nullptr) << "nothing is drawn through an effect once it is in place";
    EXPECT_EQ(footer->findChild<QLabel*>("bigNumber")->text(), u"5"_s);
    EXPECT_EQ(footer->findChild<QPushButton*>("modeFact")->text(), u"Top 5  ▾"_s);
    EXPECT_TRUE(footer->findChild<QWidget*>("restingNote")->isVisibleTo(footer));
    // The sleeping Istanbul proxy answered in 40 ms, faster than any awake one, outside the chosen region.
    EXPECT_TRUE(footer->findChild<QWidget*>("fasterElsewhere")->isVisibleTo(footer));
    footer->resize(640, footer->sizeHint().height());

    // The narrow picture needs more height because the content wraps. If the footer gives no
    // height for 380, its normal height plus 60 is used.
    pictures(footer, u"keep-top-footer"_s, {QSize(640, footer->sizeHint().height()), QSize(380, footer->heightForWidth(380) > 0 ? footer->heightForWidth(380) : footer->sizeHint().height() + 60)});
    // A new number counts to its value over 500 ms on the clock: start, middle, end.
    auto* big = footer->findChild<QLabel*>("bigNumber");
    // Switching to "all" gives the big number a new goal, so that it has to count away from 5.
    fixture.activeProfiles.add(profileWith("p1", [] {
        UserOverride o;
        o.keepTop = -1;
        return o;
    }()));
    auto* mode = footer->findChild<QPushButton*>("modeFact");
    // The mode text changes at once while the number waits for the clock, so it shows that the new
    // profile arrived before the number is read at its start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return mode->text() != u"Top 5  ▾"_s; }));
    const int from = 5;
    EXPECT_EQ(big->text().toInt(), from); // start
    fixture.clock.advance(std::chrono::milliseconds(250));
    const int middle = big->text().toInt();
    fixture.clock.advance(std::chrono::milliseconds(250));
    // The goal must differ from 5, or the checks for a moving number would prove nothing.
    const int to = big->text().toInt(); // end
    ASSERT_NE(to, from);
    EXPECT_GT(std::abs(middle - from), 0);
    EXPECT_GT(std::abs(to - middle), 0);
    // The middle value has to lie in the direction of the goal, whether the number counts up or
    // down.
    EXPECT_EQ(middle > from, to > from);
    fixture.clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(big->text().toInt(), to);
}

// The one-shot motions of the keep-top dialog, its controls and the card on the injected clock, one row each: the
// quick-test row and its help box by their height, a count bubble's fill and growth, the dots' lighting and the
// run bar's segments.
TEST_F(KeepTopScreens, motionsMoveOnTheClock) {
    using namespace std::chrono_literals;
    KeepTopFixture fixture("p1");
    auto& container = *fixture.container;
    // The dialog and the controls are built directly, without a host, so that their motions can be
    // read from the objects.
    KeepTopDialog dialog(KeepTopDialogArgs{{{"DE", 400}}, 1000, {}, 5, true}, container, window.get());
    dialog.show();
    auto* quick = static_cast<QuickTestSwitch*>(dialog.findChild<QWidget*>(u"quickTest"_s));
    ASSERT_NE(quick, nullptr);
    CountBubble bubble(container, 10, false, window.get());
    KeepTopDots dots(7, 20, window.get());
    KeepTopRunBar bar(container, window.get());
    // Empty shares are the baseline for the run bar row, which then moves to 40 of 100.
    bar.show(0, 0, 100, false, std::nullopt);
    // A row names the motion, its duration, how to start it and how to read it. Each reading is
    // scaled to run from 0 to 1: a closing row is read as 1 minus its opening, the bubble's growth
    // as its share of the way to grownScale, and a front share of 40 / 100 is divided by 0.4.
    testsupport::expectMotions(
        {{"quick-test row closes for all", nullptr, KeepTopDialog::quickRowTime,
          [&](bool all) { dialog.setKeep(all ? -1 : 5); }, [&] { return 1 - dialog.quickRowReveal().opening(); }},
         {"quick-test help opens", nullptr, QuickTestSwitch::helpTime, [&](bool) { quick->toggleHelp(); },
          [&] { return quick->helpReveal().opening(); }},
         {"count bubble fills", nullptr, CountBubble::fillTime, [&](bool on) { bubble.setSelected(on); },
          [&] { return bubble.fill(); }},
         {"count bubble grows", nullptr, CountBubble::growthTime, [&](bool on) { bubble.setSelected(on); },
          [&] { return (bubble.scale() - 1) / (CountBubble::grownScale - 1); }},
         {"dots light up", nullptr, KeepTopDots::lightingTime, [&](bool) { dots.play(container); },
          [&] { return dots.lighting(); }, true},
         {"run bar segments", nullptr, KeepTopRunBar::shareTime,
          [&](bool on) { bar.show(on ? 40 : 0, on ? 50 : 0, 100, false, std::nullopt); },
          [&] { return bar.frontShare() / 0.4; }}},
        fixture.clock, container);
    // With a tally the segments change at once.
    bar.show(0, 0, 100, false, KeepTopRunBar::Tally{{10, 30}, Qt::green});
    // The two tally numbers are stacked: the front segment shows 30 of 100, the back one reaches
    // to 10 + 30 = 40 of 100. No clock step lies between the call and these reads.
    EXPECT_DOUBLE_EQ(bar.backShare(), 0.4);
    EXPECT_DOUBLE_EQ(bar.frontShare(), 0.3);
    // Busy: the indeterminate segment sweeps on the ambient clock, and stands still with animations reduced.
    auto ambient = container.read(ambientProvider);
    ambient->motion.allowAmbientMotion(true);
    bar.show(0, 0, 100, true, std::nullopt);
    EXPECT_TRUE(bar.sweeping());
    testsupport::probe(container.notifier(Preferences::reduceAnimations).update(true));
    EXPECT_FALSE(bar.sweeping());
    testsupport::probe(container.notifier(Preferences::reduceAnimations).update(false));
    // Animations are allowed again before this call, so it is the end of the busy state that stops
    // the sweep and not the preference.
    bar.show(0, 0, 100, false, std::nullopt);
    EXPECT_FALSE(bar.sweeping());
    ambient->motion.allowAmbientMotion(false);

    // Pictures: the help box open, the row closed for "all", and a count menu with its chosen bubble.
    dialog.setKeep(5);
    // The motion rows toggled the help box, so its state is asked first; a blind toggle could
    // close it.
    if (!quick->helpReveal().isOpen())
        quick->toggleHelp();
    fixture.clock.advance(KeepTopDots::lightingTime);
    pictures(&dialog, u"keep-top-dialog-help"_s, {dialog.size()}); // the height the dialog grew to
    dialog.setKeep(-1);
    fixture.clock.advance(KeepTopDots::lightingTime);
    pictures(&dialog, u"keep-top-dialog-all"_s, {dialog.size()});
    // The picker offers six numbers and the two special choices -2 and -1; 10 is the chosen one,
    // so its bubble is drawn filled.
    CountPicker picker(container, u"How many to keep running"_s, {3, 5, 10, 20, 50, 100}, {{u"Working"_s, -2}, {u"All"_s, -1}},
                       nullptr, 10, [](std::int64_t) {}, window.get());
    pictures(&picker, u"keep-top-count-picker"_s, {QSize()});
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents(); // the mirrored layout first, then the row opens
    dialog.setKeep(5);
    fixture.clock.advance(KeepTopDots::lightingTime);
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(&dialog, u"keep-top-dialog-help-rtl-light"_s);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The pick rows' own marks move: the check badge grows in with an overshoot (180 ms), an asleep row fades to 55 %
// when it is no longer chosen (200 ms) and the chosen tray's tint strengthens while anything is chosen (200 ms); a
// pinned proxy of the active profile carries its pin badge here too.
TEST_F(KeepTopScreens, keepTagsRowMarksMoveAndPinsShow) {
    using namespace std::chrono_literals;
    const QStringList tags = sampleTags(12);
    // Eight of twelve are loaded, so indexes 8 to 11 are asleep. They stay so even after the
    // dialog wakes the profile, because the group changes only when the test sets it.
    KeepTopFixture fixture("p1", groupOfTags(tags, 8), true);
    UserOverride keeps;
    keeps.keepTop = 5;
    keeps.keepTopPinned = QStringList{tags.at(1)};
    fixture.store(profileWith("p1", keeps));
    // The pin badges come from the active profile, so the stored one with the pin has to be active
    // before the dialog opens.
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    fixture.writeConfig("p1", configOf(tags));
    open(fixture);
    auto picking = testsupport::probe(fixture.notifier().pick(fixture.profiles->rows.at("p1")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() != nullptr; }));
    auto* dialog = static_cast<KeepTagsDialog*>(shown());
    dialog->resize(800, 820);
    QTest::mouseClick(child<QPushButton>("asleepChip"), Qt::LeftButton); // the asleep rows are listed too
    ProxyGridView* list = dialog->pickList();
    ProxyListModel* rows = list->grid()->source();
    // The list is filled after the click on the chip, so the asleep row is waited for before its
    // tile is used.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows->rowOf(tags.at(8).toStdString()) >= 0; }));
    EXPECT_TRUE(rows->data(rows->index(rows->rowOf(tags.at(1).toStdString())), ProxyListModel::PinnedRole).toBool());
    EXPECT_FALSE(rows->data(rows->index(rows->rowOf(tags.at(2).toStdString())), ProxyListModel::PinnedRole).toBool());

    const QString asleep = tags.at(8);
    ASSERT_TRUE(dialog->model().paused(asleep));
    const KeepTagsRowMotion& motion = *dialog->rowMotion();
    // A click flips the choice, and the tile is looked up at every tap, as the rows may have moved
    // since the last one.
    const auto tap = [&](const QString& tag) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->tileRect(tag).center());
    };
    // The motion rows ask for a state, while a tap can only flip it. Comparing with the current
    // choice first avoids a tap that would lead the wrong way.
    const auto chosen = [&] { return dialog->model().choices().chosen.contains(asleep); };
    // All three marks are driven by the same tap on the asleep row. Its opacity runs from
    // fadedOpacity to 1, so the reading subtracts the lower end and divides by the range: faded
    // gives 0, full gives 1.
    testsupport::expectMotions(
        {{"check badge grows in", nullptr, KeepTagsRowMotion::badgeTime,
          [&](bool on) {
              if (on != chosen())
                  tap(asleep);
          },
          [&] { return motion.badge(asleep, chosen()); }},
         {"asleep row fades in when chosen", nullptr, KeepTagsRowMotion::fadeTime,
          [&](bool on) {
              if (on != chosen())
                  tap(asleep);
          },
          [&] {
              return (motion.opacity(asleep, !chosen()) - KeepTagsRowMotion::fadedOpacity) /
                     (1 - KeepTagsRowMotion::fadedOpacity);
          }},
         {"chosen tray's tint strengthens", nullptr, ChosenTrayBox::tintTime,
          [&](bool on) {
              if (on != chosen())
                  tap(asleep);
          },
          [&] { return dialog->chosenTray()->strength(); }}},
        fixture.clock, *fixture.container);
    // No motion may be left over, or the next picture would not start from rest.
    EXPECT_FALSE(motion.moving());
    tap(tags.at(2)); // the pinned London stays unchosen: its pin shows
    tap(asleep);
    // At 90 ms the badge is half way through its 180 ms and the fade has not reached its 200 ms,
    // so the picture shows them moving. Another 200 ms brings all of them to their end.
    fixture.clock.advance(90ms);
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(dialog, u"keep-tags-marks-moving-light-800"_s);
    fixture.clock.advance(200ms);
    pictures(dialog, u"keep-tags-marks"_s, {QSize(800, 820), QSize(500, 820)});
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    dialog->resize(800, 820);
    // Earlier taps may have scrolled the list; the mirrored picture should start at the first row.
    list->scrollToTop();
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(dialog, u"keep-tags-marks-rtl-light-800"_s);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QTest::mouseClick(child<QPushButton>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picking->done; }));
}

TEST_F(KeepTopScreens, theInfoDialogPinsAProxyOfAProfileThatKeepsItsTop) {
    KeepTopFixture fixture("p1");
    // One pin exists already, which shows later that a new pin is added to the list and does not
    // replace it.
    fixture.store(profileWith("p1", [] {
        UserOverride o;
        o.keepTop = 5;
        o.keepTopPinned = QStringList{u"Oslo"_s};
        return o;
    }()));
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    kcore::OutboundInfo info;
    info.set_tag("London");
    info.set_tag_display("London");
    info.set_type("VLESS");
    info.set_url_test_delay(120);
    ProxyInfoDialog dialog(ProxyInfoDialogArgs{info}, *fixture.container);
    dialog.show();
    auto* row = dialog.findChild<QWidget*>(u"keepLoaded"_s);
    auto* pin = dialog.findChild<QCheckBox*>(u"pinSwitch"_s);
    ASSERT_TRUE(row && pin);
    // The row appears once the profile's settings are read, so a click before that could miss the
    // switch.
    ASSERT_TRUE(testsupport::waitUntil([&] { return row->isVisible(); }));
    EXPECT_FALSE(pin->isChecked());
    QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
    // The new pin goes behind the old one, and the stored order is part of what is checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.stored().keepTopPinned == QStringList({u"Oslo"_s, u"London"_s}); }));
    // The stored profiles do not announce changes here, so the test passes the saved profile on by
    // hand; the switch takes its checked state from there.
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pin->isEnabled() && pin->isChecked(); }));

    // A group, or a profile that runs every proxy, has no pin switch.
    fixture.store(profileWith("p1", std::nullopt));
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    EXPECT_TRUE(row->isVisible()) << "no keep top set falls back to the default keep of 5";
    UserOverride all;
    // A keep of -1 runs every proxy, so a pin would have no effect and the row is hidden.
    all.keepTop = -1;
    fixture.store(profileWith("p1", all));
    fixture.activeProfiles.add(fixture.profiles->rows.at("p1"));
    EXPECT_FALSE(row->isVisible());
    info.set_is_group(true);
    ProxyInfoDialog group(ProxyInfoDialogArgs{info}, *fixture.container);
    // This second dialog is never shown, so isVisible() would be false for any child;
    // isVisibleTo() tells whether the row itself was hidden.
    EXPECT_FALSE(group.findChild<QWidget*>(u"keepLoaded"_s)->isVisibleTo(&group));
}
