#include "core/ambient/ambient.h"
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/proxy_info_dialog.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/settings/data/config_options.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/proxy/widget/keep_top/keep_top_footer.h"
#include "features/proxy/widget/outbound_info_widget.h"
#include "features/proxy/widget/proxy_grid_model.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "features/proxy/widget/active_proxy_delay_indicator.h"
#include "features/proxy/widget/proxy_tile_animator.h"
#include "features/proxy/widget/speed_test_dialog.h"
#include "proxy_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QAction>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

using namespace std::chrono_literals;

namespace {

using GroupEvent = platform::Result<OutboundGroupHandle, ProxyFailure>;

// Another language for the tests: a few texts of the proxies page differ from English.
class RenamedKeepTop : public TranslationsPagesProxiesKeepTopEn {
public:
    using TranslationsPagesProxiesKeepTopEn::TranslationsPagesProxiesKeepTopEn;
    QString anyRegion() const override { return QStringLiteral("Everywhere"); }
};
class RenamedProxies : public TranslationsPagesProxiesEn {
public:
    using TranslationsPagesProxiesEn::TranslationsPagesProxiesEn;
    QString title() const override { return QStringLiteral("Relays"); }
    QString sort() const override { return QStringLiteral("Order"); }
    QString testDelay() const override { return QStringLiteral("Measure"); }
    QString signalStyle() const override { return QStringLiteral("Bars"); }

protected:
    std::unique_ptr<TranslationNode> createKeepTop() const override {
        return std::unique_ptr<TranslationNode>(new RenamedKeepTop(root()));
    }
};
class RenamedProxyInfo : public TranslationsDialogsProxyInfoEn {
public:
    using TranslationsDialogsProxyInfoEn::TranslationsDialogsProxyInfoEn;
    QString keepLoaded() const override { return QStringLiteral("Keep it"); }
};
class RenamedPages : public TranslationsPagesEn {
public:
    using TranslationsPagesEn::TranslationsPagesEn;

protected:
    std::unique_ptr<TranslationNode> createProxies() const override {
        return std::unique_ptr<TranslationNode>(new RenamedProxies(root()));
    }
};
class RenamedDialogs : public TranslationsDialogsEn {
public:
    using TranslationsDialogsEn::TranslationsDialogsEn;

protected:
    std::unique_ptr<TranslationNode> createProxyInfo() const override {
        return std::unique_ptr<TranslationNode>(new RenamedProxyInfo(root()));
    }
};
class RenamedTexts : public Translations {
protected:
    std::unique_ptr<TranslationNode> createPages() const override {
        return std::unique_ptr<TranslationNode>(new RenamedPages(*this));
    }
    std::unique_ptr<TranslationNode> createDialogs() const override {
        return std::unique_ptr<TranslationNode>(new RenamedDialogs(*this));
    }
};

class RecordingDialogs final : public DialogNotifier {
public:
    QCoro::Task<bool> showSpeedTest(int shownCount) override {
        speedTestCounts << shownCount;
        co_return startSpeedTest;
    }
    QCoro::Task<void> showProxyInfo(kcore::OutboundInfo outbound) override {
        infos << QString::fromStdString(outbound.tag());
        co_return;
    }
    QCoro::Task<void> showInsecureProxyNote(kcore::OutboundInfo outbound) override {
        notes << QString::fromStdString(outbound.tag());
        co_return;
    }
    QList<int> speedTestCounts;
    bool startSpeedTest = false;
    QStringList infos;
    QStringList notes;
};

// A group like the demo profile's: flags, protocols, every row state, speeds and insecure rows.
kcore::OutboundGroup demoGroup(int count) {
    const char* codes[] = {"DE", "GB", "FR", "US", "CA", "NL", "TR", "FI", "SE", "JP"};
    const char* cities[] = {"Frankfurt", "London", "Paris", "New York", "Toronto",
                            "Amsterdam", "Istanbul", "Helsinki", "Stockholm", "Tokyo"};
    const char* types[] = {"VLESS", "Trojan", "Shadowsocks", "Hysteria2", "VMess", "TUIC"};
    kcore::OutboundGroup group;
    group.set_tag("select");
    group.set_selectable(true);
    auto* lowest = group.add_items();
    lowest->set_tag("lowest");
    lowest->set_tag_display("lowest");
    lowest->set_type("URLTest");
    lowest->set_is_group(true);
    lowest->set_group_selected_tag_display("Frankfurt 1");
    lowest->set_url_test_delay(48);
    lowest->set_sort_delay(48);
    for (int i = 0; i < count; ++i) {
        auto* item = group.add_items();
        const QString tag = QStringLiteral("%1 %2").arg(QLatin1String(cities[i % 10])).arg(i / 10 + 1);
        item->set_tag(tag.toStdString());
        item->set_tag_display(tag.toStdString());
        item->set_type(types[i % 6]);
        item->set_host(QStringLiteral("node-%1.example.net").arg(i).toStdString());
        item->set_port(443);
        const int delay = 40 + (i * 37) % 900 + (i % 11 == 3 ? 1200 : 0);
        item->set_url_test_delay(delay);
        item->set_sort_delay(delay);
        item->mutable_ipinfo()->set_ip("203.0.113.7");
        item->mutable_ipinfo()->set_country_code(codes[i % 10]);
        switch (i % 20) {
        case 5:
            item->set_url_test_delay(65535);
            item->set_sort_delay(65535);
            item->clear_ipinfo();
            break;
        case 7:
            item->set_resting(true);
            item->set_url_test_delay(0);
            item->mutable_ipinfo()->set_from_cache(true);
            break;
        case 9:
            item->set_status(kcore::CONNECTING);
            item->set_url_test_delay(0);
            item->clear_ipinfo();
            break;
        case 10:
            item->set_type("WARP · 🔍 162.159.192.1:2408 scanning");
            break;
        case 12:
            item->set_status(kcore::FAILED);
            item->set_error("tls handshake failed");
            break;
        case 14:
            item->set_insecure_reason("plaintext");
            break;
        case 16:
            item->set_upload_speed(1'250'000);
            item->set_download_speed(3'100'000);
            break;
        case 18:
            item->set_status(kcore::SEARCHING);
            item->set_url_test_delay(0);
            item->clear_ipinfo();
            break;
        default:
            break;
        }
    }
    group.set_selected("Paris 1");
    return group;
}

class ProxiesPage : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    ProxiesPage()
        : ProxyFixture({platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<RecordingDialogs>(); })}) {}

    void mount(int width = 1000, int height = 720) {
        testsupport::probe(container->future(translationsProvider));
        ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
        page = std::make_unique<ProxiesOverviewPage>(*container);
        page->resize(width, height);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void send(const kcore::OutboundGroup& group) { proxies->groups.send(GroupEvent(shareOutboundGroup(group))); }
    template <typename T> void run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    }
    RecordingDialogs& dialogs() { return static_cast<RecordingDialogs&>(container->notifier(dialogNotifierProvider)); }
    QWidget* body() { return page->findChild<QStackedWidget*>()->currentWidget(); }
    void clickTile(const QString& tag, QPoint offset = {60, 36}) {
        const QRect rect = page->grid()->tileRect(tag);
        ASSERT_TRUE(rect.isValid()) << tag.toStdString();
        QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, rect.topLeft() + offset);
    }

    std::unique_ptr<ProxiesOverviewPage> page;
};

TEST_F(ProxiesPage, tellsWhyThereIsNoListThenShowsTheGroup) {
    mount();
    auto* message = page->findChild<QLabel*>(QStringLiteral("message"));
    EXPECT_EQ(body(), message);
    EXPECT_EQ(message->text(), QStringLiteral("Connect to see proxies"));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("speedTest"))->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("testDelay"))->isVisible());
    setStatus(Connected{});
    EXPECT_EQ(message->text(), QStringLiteral("No proxies available"));
    send(demoGroup(120));
    EXPECT_EQ(body(), page->grid());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("speedTest"))->isVisible());
    EXPECT_EQ(page->listModel()->rowCount(), 121);
    EXPECT_EQ(page->grid()->grid()->columns(), 2) << "1000 px hold two 420 px columns";
    EXPECT_EQ(page->grid()->grid()->restingCount(), 6);
}

TEST_F(ProxiesPage, tilesSelectTestAndOpenTheirDetails) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    clickTile(QStringLiteral("London 1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.isEmpty(); }));
    EXPECT_EQ(proxies->calls, QStringList{"select/London 1"});
    // The delay area tests the outbound's delay.
    proxies->calls.clear();
    clickTile(QStringLiteral("London 1"), QPoint(page->grid()->tileRect(QStringLiteral("London 1")).width() - 50, 36));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.isEmpty(); }));
    EXPECT_EQ(proxies->calls, QStringList{"urlTest:London 1"});
    // A right click, or a press held for half a second, opens the details.
    const QRect rect = page->grid()->tileRect(QStringLiteral("Paris 1"));
    QTest::mousePress(page->grid()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialogs().infos.isEmpty(); }));
    QTest::mouseRelease(page->grid()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(dialogs().infos, QStringList{"Paris 1"});
    EXPECT_EQ(proxies->calls, QStringList{"urlTest:London 1"}) << "a held press selects nothing";
    // The keyboard: Enter selects the current tile.
    page->grid()->setFocus();
    page->grid()->setCurrentIndex(page->grid()->grid()->cellOf(page->listModel()->rowOf("Tokyo 1")));
    QTest::keyClick(page->grid(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->calls.size() == 2; }));
    EXPECT_EQ(proxies->calls.last(), "select/Tokyo 1");
    // The current tile is its rounded card alone: the corner of its cell, outside the card, keeps the page's colour.
    testsupport::applyTestTheme(false);
    QCoreApplication::processEvents();
    const QRect current = page->grid()->tileRect(QStringLiteral("Tokyo 1"));
    const QImage shot = page->grid()->viewport()->grab().toImage();
    const QColor corner = shot.pixelColor(current.topLeft() + QPoint(1, 1));
    EXPECT_NE(corner, page->grid()->palette().color(QPalette::Highlight));
}

TEST_F(ProxiesPage, theCurrentTileFollowsItsOutboundThroughUpdates) {
    mount();
    setStatus(Connected{});
    auto group = demoGroup(40);
    send(group);
    const auto currentTag = [&] {
        const int row = page->grid()->grid()->sourceRow(page->grid()->currentIndex());
        return row < 0 ? std::string() : page->listModel()->outbound(row).tag();
    };
    const auto item = [](kcore::OutboundGroup& g, const std::string& tag) {
        for (auto& each : *g.mutable_items()) {
            if (each.tag() == tag)
                return &each;
        }
        return static_cast<kcore::OutboundInfo*>(nullptr);
    };
    const auto delay = [&](const char* tag, int value) {
        return [&item, tag, value](kcore::OutboundGroup& g) {
            item(g, tag)->set_sort_delay(value);
            item(g, tag)->set_url_test_delay(value);
        };
    };
    page->grid()->setCurrentIndex(page->grid()->grid()->cellOf(page->listModel()->rowOf("Tokyo 1")));
    ASSERT_EQ(currentTag(), "Tokyo 1");
    const struct {
        const char* what;
        std::function<void(kcore::OutboundGroup&)> change;
    } updates[] = {
        {"its own delay moves it up", delay("Tokyo 1", 1)},
        {"others move past it", delay("London 1", 2)},
        {"an outbound comes",
         [](kcore::OutboundGroup& g) {
             auto* added = g.add_items();
             added->set_tag("Oslo 1");
             added->set_tag_display("Oslo 1");
             added->set_sort_delay(3);
             added->set_url_test_delay(3);
         }},
        {"an outbound goes", [](kcore::OutboundGroup& g) { g.mutable_items()->DeleteSubrange(2, 1); }},
        {"one falls asleep", [&item](kcore::OutboundGroup& g) { item(g, "London 2")->set_resting(true); }},
    };
    const QModelIndex first = page->grid()->currentIndex();
    for (const auto& update : updates) {
        update.change(group);
        send(group);
        EXPECT_EQ(currentTag(), "Tokyo 1") << update.what;
    }
    EXPECT_NE(page->grid()->currentIndex().row(), first.row()) << "the current cell moved with its outbound";
}

TEST_F(ProxiesPage, theScannerIconShowsAndHidesTheEndpoint) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    const QString tag = QStringLiteral("Frankfurt 2"); // the eleventh proxy scans for a WARP endpoint
    ASSERT_TRUE(QString::fromStdString(page->listModel()->outbound(page->listModel()->rowOf(tag.toStdString())).type())
                    .contains(QStringLiteral("🔍")));
    const QRect cell = page->grid()->tileRect(tag);
    const auto& info = page->listModel()->outbound(page->listModel()->rowOf(tag.toStdString()));
    std::optional<QPoint> icon;
    for (int x = cell.left(); x < cell.right() && !icon; ++x) {
        const QPoint at(x, cell.center().y() + 11);
        if (page->grid()->tileDelegate()->partAt(cell, at, info, false) == ProxyTileDelegate::Part::scanner)
            icon = at + QPoint(4, 0);
    }
    ASSERT_TRUE(icon);
    EXPECT_FALSE(page->grid()->tileDelegate()->revealed(tag)) << "the endpoint starts hidden";
    QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, *icon);
    EXPECT_TRUE(page->grid()->tileDelegate()->revealed(tag));
    QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, *icon);
    EXPECT_FALSE(page->grid()->tileDelegate()->revealed(tag));
    testsupport::drainEvents();
    EXPECT_TRUE(proxies->calls.isEmpty()) << "the toggle selects nothing";
}

TEST_F(ProxiesPage, theSpeedTestCountsAwakeProxiesAndTheTestDelayButtonTestsTheSelector) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    dialogs().startSpeedTest = true;
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("speedTest")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.isEmpty(); }));
    EXPECT_EQ(dialogs().speedTestCounts, QList<int>{38}) << "no group, no resting proxy";
    proxies->calls.clear();
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("testDelay")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.isEmpty(); }));
    EXPECT_EQ(proxies->calls, QStringList{"urlTest:select"});
}

// A core that never tests an outbound (a reload it skips, a lost request) leaves it untested: the looping look
// settles after the delay test's time-out and waits again when a test is asked or a new test time arrives.
TEST_F(ProxiesPage, untestedRowsStopLookingBusyAfterTheDelayTestTimeOut) {
    mount();
    setStatus(Connected{});
    const auto group = [](int aDelay, qint64 aTestTime, int cDelay) {
        kcore::OutboundGroup made;
        made.set_tag("select");
        made.set_selectable(true);
        const std::tuple<const char*, int, qint64> items[] = {
            {"a", aDelay, aTestTime}, {"b", 120, 5}, {"c", cDelay, 0}};
        for (const auto& [tag, delay, seconds] : items) {
            auto* item = made.add_items();
            item->set_tag(tag);
            item->set_tag_display(tag);
            item->set_url_test_delay(delay);
            item->mutable_url_test_time()->set_seconds(seconds);
        }
        return made;
    };
    auto* list = page->listModel();
    const auto ended = [&](const char* tag) {
        return list->data(list->index(list->rowOf(tag)), ProxyListModel::WaitEndedRole).toBool();
    };
    const auto look = [&](const char* tag) {
        return pingLookOf(list->outbound(list->rowOf(tag)), ProxyPingStyle::number, false, true, ended(tag)).kind;
    };
    send(group(0, 0, 0));
    EXPECT_EQ(look("a"), PingLook::Kind::loading);
    clock.advance(DelayWaits::testTimeout - 1ms);
    EXPECT_FALSE(ended("a"));
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    clock.advance(1ms);
    EXPECT_TRUE(ended("a"));
    EXPECT_TRUE(ended("c"));
    EXPECT_FALSE(ended("b")) << "a delay came";
    EXPECT_EQ(look("a"), PingLook::Kind::signal) << "a still logo, no strip lit";
    EXPECT_EQ(changed.size(), 2) << "the rows of a and c repaint";

    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("testDelay")), Qt::LeftButton);
    EXPECT_FALSE(ended("a")) << "a test was asked: waiting again";
    EXPECT_EQ(look("c"), PingLook::Kind::loading);
    clock.advance(DelayWaits::testTimeout / 2);
    send(group(0, 40, 90));
    clock.advance(DelayWaits::testTimeout / 2);
    EXPECT_FALSE(ended("a")) << "a new test time waits afresh";
    EXPECT_FALSE(ended("c")) << "c answered";
    clock.advance(DelayWaits::testTimeout / 2);
    EXPECT_TRUE(ended("a"));
    send(group(65000, 41, 90));
    EXPECT_FALSE(ended("a")) << "a failed test is an answer";
    EXPECT_EQ(look("a"), PingLook::Kind::cross);
}

// The pill under the connect button: "testing" while the outbound in use waits for its delay, "—" after the time-out.
TEST_F(ProxiesPage, theHomeDelayPillStopsTestingAfterTheDelayTestTimeOut) {
    testsupport::probe(container->future(translationsProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
    ActiveProxyDelayIndicator pill(*container);
    setStatus(Connected{});
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(0)));
    ASSERT_EQ(pill.look().kind, DelayIndicatorLook::Kind::delay);
    EXPECT_TRUE(pill.look().testing());
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Delay: testing…"));
    clock.advance(DelayWaits::testTimeout);
    EXPECT_FALSE(pill.look().testing());
    EXPECT_EQ(pill.text(), QStringLiteral("—"));
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Delay test timeout"));
    QTest::keyClick(&pill, Qt::Key_Return);
    EXPECT_TRUE(pill.look().testing()) << "a tap tests again and waits again";
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->calls.contains(QStringLiteral("urlTest:")); }));
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(150)));
    EXPECT_EQ(pill.text(), QStringLiteral("150 ms"));
}

TEST_F(ProxiesPage, sleepingProxiesHideBehindTheirHeader) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    auto* grid = page->grid()->grid();
    const int shownRows = grid->rowCount();
    auto* toggle = page->findChild<QPushButton*>(QStringLiteral("restingToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide the sleeping proxies"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !container->read(Preferences::showSleepingProxies); }));
    EXPECT_EQ(grid->rowCount(), shownRows - 1) << "two resting proxies fill one row of two";
    toggle = page->findChild<QPushButton*>(QStringLiteral("restingToggle"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        toggle = page->findChild<QPushButton*>(QStringLiteral("restingToggle"));
        return toggle && toggle->text() == QStringLiteral("Show the 2 sleeping proxies");
    }));
}

// The sleeping proxies' header row keeps its expander and hint drawn at its place when tiles move under a new
// choice and when the width changes the columns; its pixels match those it had at that width before.
TEST_F(ProxiesPage, theSleepingHeaderStaysDrawnThroughReordersAndWidthChanges) {
    mount(1000, 900); // the header row in view at both widths
    setStatus(Connected{});
    auto group = demoGroup(8);
    send(group);
    ProxyGridView* view = page->grid();
    const auto headerRect = [&] {
        const int row = view->grid()->restingHeaderRow();
        return row < 0 ? QRect() : view->visualRect(view->grid()->index(row, 0));
    };
    // Whether the header's widget and its expander and hint are shown inside the header row.
    const auto headerDrawn = [&]() -> ::testing::AssertionResult {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (view->grid()->restingHeaderRow() < 0)
            return ::testing::AssertionFailure() << "no header row";
        const QRect rect = headerRect();
        QWidget* header = view->indexWidget(view->grid()->index(view->grid()->restingHeaderRow(), 0));
        if (!header || !header->isVisible())
            return ::testing::AssertionFailure() << "the header widget is " << (header ? "hidden" : "gone");
        if (!view->viewport()->rect().contains(rect))
            return ::testing::AssertionFailure() << "the header row is out of view";
        if (header->geometry() != rect)
            return ::testing::AssertionFailure() << "the header widget is not on its row";
        for (const char* name : {"restingToggle", "restingHint"}) {
            auto* part = header->findChild<QWidget*>(QLatin1String(name));
            if (!part || !part->isVisible())
                return ::testing::AssertionFailure() << name << " is not shown";
            const QRect at(part->mapTo(view->viewport(), QPoint()), part->size());
            if (!rect.contains(at))
                return ::testing::AssertionFailure() << name << " lies outside the header row";
        }
        return ::testing::AssertionSuccess();
    };
    const auto headerPicture = [&] {
        const QRect rect = headerRect();
        return view->viewport()->grab(rect).toImage();
    };
    const auto item = [&group](const std::string& tag) {
        for (auto& each : *group.mutable_items()) {
            if (each.tag() == tag)
                return &each;
        }
        return static_cast<kcore::OutboundInfo*>(nullptr);
    };
    ASSERT_TRUE(headerDrawn());
    const int height = headerRect().height();
    std::map<int, QImage> before{{1000, headerPicture()}};
    const struct {
        const char* what;
        std::function<void()> change;
        int width;
    } steps[] = {
        {"a tapped tile is chosen and moves up",
         [&] {
             clickTile(QStringLiteral("Toronto 1"));
             ASSERT_TRUE(testsupport::waitUntil(
                 [&] { return proxies->calls.contains(QStringLiteral("select/Toronto 1")); }));
             group.set_selected("Toronto 1");
             item("Toronto 1")->set_sort_delay(1);
             item("Toronto 1")->set_url_test_delay(1);
             send(group);
         },
         1000},
        {"new delays reorder the tiles",
         [&] {
             item("Istanbul 1")->set_sort_delay(2);
             item("Istanbul 1")->set_url_test_delay(2);
             item("Toronto 1")->set_sort_delay(700);
             item("Toronto 1")->set_url_test_delay(700);
             send(group);
         },
         1000},
        {"the window narrows", [&] { page->resize(500, 900); }, 500},
        {"the window widens", [&] { page->resize(1000, 900); }, 1000},
        {"the window narrows again", [&] { page->resize(500, 900); }, 500},
        {"tiles reorder while narrow",
         [&] {
             item("Frankfurt 1")->set_sort_delay(900);
             item("Frankfurt 1")->set_url_test_delay(900);
             send(group);
         },
         500},
        {"the window widens again", [&] { page->resize(1000, 900); }, 1000},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(headerDrawn()) << step.what;
        EXPECT_EQ(headerRect().height(), height) << step.what;
        EXPECT_EQ(view->grid()->tagAt(view->currentIndex()), "Toronto 1") << step.what << ": the tapped tile stays current";
        const QImage now = headerPicture();
        if (const auto was = before.find(step.width); was != before.end())
            EXPECT_TRUE(now == was->second) << step.what << ": the header row looks other than before";
        else
            before.emplace(step.width, now);
    }
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        testsupport::readyForPicture(page.get());
        EXPECT_TRUE(headerDrawn());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-sleeping-header-after-reorder-") + theme);
    }
    testsupport::applyTestTheme(false);
}

TEST_F(ProxiesPage, aChangedDelayRepaintsOneCell) {
    mount();
    setStatus(Connected{});
    run(container->notifier(proxiesSortNotifierProvider).update(ProxiesSort::unsorted));
    auto group = demoGroup(200);
    send(group);
    QSignalSpy changed(page->grid()->grid(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(page->grid()->grid(), &QAbstractItemModel::layoutChanged);
    group.mutable_items(50)->set_url_test_delay(77);
    send(group);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), page->grid()->grid()->cellOf(50));
    EXPECT_TRUE(layout.isEmpty());
}

// Remembers the areas the grid repaints.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* target) { target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

TEST_F(ProxiesPage, aRowThatTurnsReadyPopsInAndOnlyItsCellRepaints) {
    mount();
    setStatus(Connected{});
    run(container->notifier(proxiesSortNotifierProvider).update(ProxiesSort::unsorted));
    auto group = demoGroup(40);
    send(group);
    {
        PaintRecorder first(page->grid()->viewport()); // the list's first paint
        ASSERT_TRUE(testsupport::waitUntil([&] { return !first.painted.isEmpty(); }));
    }
    auto* animator = page->grid()->animator();
    EXPECT_FALSE(animator->framesRunning()) << "the first look of a row never pops";
    // Tokyo 1 was connecting without an address; it is ready now, with one.
    auto* tokyo = group.mutable_items(10);
    ASSERT_EQ(tokyo->tag(), "Tokyo 1");
    tokyo->set_status(kcore::READY);
    tokyo->set_url_test_delay(120);
    tokyo->mutable_ipinfo()->set_ip("203.0.113.9");
    tokyo->mutable_ipinfo()->set_country_code("JP");
    send(group);
    ASSERT_TRUE(animator->framesRunning());
    auto frame = animator->frameOf(page->listModel()->outbound(10));
    ASSERT_TRUE(frame.delayFrom);
    EXPECT_EQ(frame.delayFrom->kind, PingLook::Kind::loading) << "cross-fades from the waiting logo";
    EXPECT_DOUBLE_EQ(frame.delayIn, 0);
    EXPECT_EQ(frame.pop, (tile_motion::Pop{0.5, 0}));
    ASSERT_TRUE(frame.flagFrom);
    EXPECT_EQ(*frame.flagFrom, FlagLook::bone);
    EXPECT_TRUE(frame.arrival) << "the flag arrives";

    // Once what the change itself repaints is painted, the next frames paint only the moving tile.
    {
        PaintRecorder change(page->grid()->viewport());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !change.painted.isEmpty(); }));
    }
    PaintRecorder recorder(page->grid()->viewport());
    clock.advance(tile_motion::popFadeMs * 1ms / 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.painted.isEmpty(); }));
    EXPECT_TRUE(page->grid()->tileRect(QStringLiteral("Tokyo 1")).contains(recorder.painted.boundingRect()))
        << "only the moving tile is painted again: " << [&] {
               std::string rects;
               for (const QRect& r : recorder.painted)
                   rects += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                            std::to_string(r.height()) + "; ";
               return rects;
           }();
    frame = animator->frameOf(page->listModel()->outbound(10));
    EXPECT_NEAR(frame.pop.opacity, 0.5, 0.1);
    EXPECT_GT(frame.delayIn, 0.3);

    clock.advance(1s);
    EXPECT_FALSE(animator->framesRunning()) << "the frame timer sleeps once the row stands";
    frame = animator->frameOf(page->listModel()->outbound(10));
    EXPECT_FALSE(frame.delayFrom);
    EXPECT_FALSE(frame.arrival);
    EXPECT_EQ(frame.pop, (tile_motion::Pop{1, 1}));

    // While keep top picks, rows hold still.
    group.set_keep_top_picking(true);
    send(group);
    group.mutable_items(10)->set_status(kcore::FAILED);
    send(group);
    EXPECT_FALSE(animator->framesRunning());
    EXPECT_FALSE(animator->frameOf(page->listModel()->outbound(10)).delayFrom);
}

TEST_F(ProxiesPage, waitingRowsLoopOnlyWhileAmbientMotionIsOn) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    auto* animator = page->grid()->animator();
    const auto& connecting = page->listModel()->outbound(page->listModel()->rowOf("Tokyo 1"));
    EXPECT_FALSE(animator->loopsMoving()) << "still until something wakes the loops";
    EXPECT_FALSE(animator->frameOf(connecting).loopSeconds);
    container->read(ambientProvider)->motion.allowAmbientMotion(true);
    EXPECT_TRUE(animator->loopsMoving()) << "waiting rows are in view";
    EXPECT_TRUE(animator->frameOf(connecting).loopSeconds);
    run(container->notifier(Preferences::reduceAnimations).update(true));
    EXPECT_FALSE(animator->loopsMoving()) << "reduce animations";
    run(container->notifier(Preferences::reduceAnimations).update(false));
    EXPECT_TRUE(animator->loopsMoving());
    clock.advance(11s);
    EXPECT_FALSE(animator->loopsMoving()) << "ten seconds after the wake the loops stand";
}

// Hovering a tile's parts shows their hints: the pin badge, the speed chip's gestures, a resting row's moon.
TEST_F(ProxiesPage, tileHintsShowOnHover) {
    mount(1000, 2400);
    setStatus(Connected{});
    auto group = demoGroup(40);
    group.mutable_items(2)->set_upload_speed(500'000); // "London 1": an upload result only
    send(group);
    using Where = QRectF ProxyTileGeometry::*;
    const struct {
        const char* tag;
        Where part;
        QString hint;
    } cases[] = {
        {"Paris 1", &ProxyTileGeometry::pin, QStringLiteral("Pin proxy")},
        {"London 1", &ProxyTileGeometry::chip, QStringLiteral("Tap: upload speed · Hold: download speed")},
        {"Istanbul 2", &ProxyTileGeometry::chip, QStringLiteral("Tap: both speeds · Hold: download speed")},
        {"Helsinki 1", &ProxyTileGeometry::delay, QStringLiteral("Asleep")},
        {"Paris 1", &ProxyTileGeometry::title, QString()},
        {"London 2", &ProxyTileGeometry::delay, QString()},
    };
    auto* viewport = page->grid()->viewport();
    for (const auto& each : cases) {
        const QString tag = QString::fromUtf8(each.tag);
        const QRect cell = page->grid()->tileRect(tag);
        ASSERT_TRUE(cell.isValid()) << each.tag;
        const auto& info = page->listModel()->outbound(page->listModel()->rowOf(each.tag));
        const QPoint at = (proxyTileGeometry(QRectF(cell), false, speedsShown(info)).*each.part).center().toPoint();
        QToolTip::hideText();
        ASSERT_TRUE(testsupport::waitUntil([] { return !QToolTip::isVisible(); }));
        // The pin marks follow the active profile, which may report late: set right before the hover.
        page->listModel()->setPinned({QStringLiteral("Paris 1")});
        QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &hover);
        // A tip may fade in: wait for it (bounded); no tip shows at once.
        if (each.hint.isEmpty())
            EXPECT_FALSE(QToolTip::isVisible()) << each.tag;
        else
            EXPECT_TRUE(testsupport::waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == each.hint; }))
                << each.tag << " shows " << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
}

// A new language reaches the page's bar, menus, buttons, tiles and the keep-top card at once.
TEST_F(ProxiesPage, followsALanguageChange) {
    mount();
    setStatus(Connected{});
    send(demoGroup(40));
    auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
    ASSERT_EQ(title->text(), QStringLiteral("Proxies"));
    otherTexts = std::make_shared<const RenamedTexts>();
    container->invalidate(translationsProvider);
    testsupport::probe(container->future(translationsProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return title->text() == QStringLiteral("Relays"); }));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("testDelay"))->toolTip(), QStringLiteral("Measure"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("sortMenu"))->toolTip(), QStringLiteral("Order"));
    EXPECT_EQ(page->findChild<QAction*>(QStringLiteral("signalStyle"))->text(), QStringLiteral("Bars"));
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("showAllRegions"))->text(), QStringLiteral("Everywhere"));
    EXPECT_EQ(page->grid()->accessibleName(), QStringLiteral("Relays"));
    // The tiles' own texts: a connecting row says so in the new words.
    const auto* connecting = &page->listModel()->outbound(page->listModel()->rowOf("Tokyo 1"));
    ASSERT_EQ(connecting->status(), kcore::CONNECTING);
    const QRect cell = page->grid()->tileRect(QStringLiteral("Tokyo 1"));
    const QPoint pin = proxyTileGeometry(QRectF(cell), false, false).pin.center().toPoint();
    page->listModel()->setPinned({QStringLiteral("Tokyo 1")});
    QHelpEvent hover(QEvent::ToolTip, pin, page->grid()->viewport()->mapToGlobal(pin));
    QCoreApplication::sendEvent(page->grid()->viewport(), &hover);
    EXPECT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Keep it"); }));
    QToolTip::hideText();
    testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-renamed-light-wide"));
}

// Pictures of the page with 120 proxies in each row state, the speed-test dialog and the info dialog.
// In a narrow window the keep-top card reaches under the two round buttons: they rise above it, so its "Change"
// stays free; in a wide one they keep their place at the bottom corner. (The card is shown directly here: it
// stands for a profile that keeps only its top proxies.)
TEST_F(ProxiesPage, theRoundButtonsStayClearOfTheKeepTopCard) {
    for (const int width : {500, 1000}) {
        mount(width, 720);
        send(demoGroup(30));
        // The active profile first: its arrival refreshes the card, which hides it again (the fixture has none).
        ASSERT_TRUE(testsupport::waitUntil([&] { return !container->read(activeProfileProvider).isLoading(); }));
        QCoreApplication::processEvents();
        auto* card = page->findChild<QWidget*>(QStringLiteral("keepTopFooter"));
        ASSERT_NE(card, nullptr);
        card->setMinimumSize(std::min(width - 32, 560), 120);
        card->show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return card->geometry().height() >= 120; }));
        QCoreApplication::processEvents();
        for (const char* name : {"speedTest", "testDelay"}) {
            auto* button = page->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            // The buttons follow the card's geometry on a later turn of the event loop: wait for it, bounded.
            EXPECT_TRUE(testsupport::waitUntil([&] { return !button->geometry().intersects(card->geometry()); }))
                << name << " at " << width << (card->isVisible() ? "" : " (card hidden)");
            if (width > 600)
                EXPECT_EQ(button->geometry().right(), page->width() - 16 - 1 - (name[0] == 's' ? 8 : 0)) << name;
            // Mended: lifted over the list, they covered the delays at the tiles' end; the tiles end before them.
            const auto tiles = [&] {
                QWidget* viewport = page->grid()->viewport();
                return QRect(viewport->mapTo(page.get(), QPoint(0, 0)), viewport->size());
            };
            EXPECT_TRUE(testsupport::waitUntil([&] { return !button->geometry().intersects(tiles()); }))
                << name << " at " << width;
        }
        clock.advance(KeepTopFooter::entranceTime); // the card has faded in
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-keep-top-buttons-%1").arg(width));
        page.reset();
    }
}

TEST_F(ProxiesPage, savesScreenshots) {
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        GTEST_SKIP() << "QUILLMARSH_SCREENSHOTS is not set";
    setStatus(Connected{});
    for (const bool dark : {false, true}) {
        testsupport::applyTestTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {1000, 500}) {
            mount(width, 720);
            send(demoGroup(120));
            if (dark)
                run(container->notifier(proxyPingStyleNotifierProvider).update(ProxyPingStyle::signal));
            clock.advance(1s); // past the style's cross-fade
            testsupport::readyForPicture(page.get());
            testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-%1-%2").arg(theme, width < 600 ? "narrow" : "wide"));
            page->grid()->scrollToBottom();
            testsupport::readyForPicture(page.get());
            testsupport::saveScreenshot(page.get(),
                                        QStringLiteral("proxies-end-%1-%2").arg(theme, width < 600 ? "narrow" : "wide"));
            if (width > 600) {
                // A frame of the loops: logos, shimmering placeholders, the searching orbit.
                page->grid()->scrollToTop();
                auto ambient = container->read(ambientProvider);
                ambient->motion.allowAmbientMotion(true);
                clock.advance(700ms);
                testsupport::readyForPicture(page.get());
                testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-moving-%1-wide").arg(theme));
                ambient->motion.allowAmbientMotion(false);
            }
            run(container->notifier(proxyPingStyleNotifierProvider).update(ProxyPingStyle::number));
            clock.advance(1s);
            page.reset();
        }
        // Right to left, with one scanner endpoint shown.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        mount(1000, 720);
        send(demoGroup(120));
        page->grid()->tileDelegate()->toggleReveal(QStringLiteral("Frankfurt 2"));
        testsupport::readyForPicture(page.get());
        testsupport::saveScreenshot(page.get(), QStringLiteral("proxies-rtl-%1-wide").arg(theme));
        page.reset();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        run(container->notifier(ConfigOptions::speedTestDirection).update(SpeedTestDirection::both));
        SpeedTestDialog speed(SpeedTestDialogArgs{37, std::nullopt, true}, *container);
        speed.show();
        testsupport::readyForPicture(&speed);
        testsupport::saveScreenshot(&speed, QStringLiteral("speed-test-") + theme);
        auto group = demoGroup(40);
        auto info = group.items(15); // an insecure proxy with its exit
        info.set_tag("Paris 2 § 15");
        info.set_error("");
        info.set_upload_speed(1'250'000);
        info.set_download_speed(-1);
        ProxyInfoDialog details(ProxyInfoDialogArgs{info}, *container);
        details.show();
        testsupport::readyForPicture(&details);
        testsupport::saveScreenshot(&details, QStringLiteral("proxy-info-") + theme);
        auto failed = group.items(13);
        ProxyInfoDialog failedDetails(ProxyInfoDialogArgs{failed}, *container);
        failedDetails.show();
        testsupport::readyForPicture(&failedDetails);
        testsupport::saveScreenshot(&failedDetails, QStringLiteral("proxy-info-failed-") + theme);
    }
}

} // namespace
