/*
 * Follows the connection status and the proxy delay through the tray notifier to the fake tray and
 * the host's badge marks. A subscription keeps the notifier running; tests change a source, wait
 * for the push and compare the recorded icon, tool tip and menu. Clicks go the other way: tests
 * call the notifier's handlers and watch the window, connection and tray fakes. Updates are
 * asynchronous, so a test must settle or wait before it reads a fake.
 */
#include "features/system_tray/system_tray_notifier.h"
#include "features/window/window_notifier.h"
#include "shell_fixture.h"
// The proxy repository's stand-in: the outbound in use and its delay come from it.
#include "../proxy/proxy_fixture.h"

#include <gtest/gtest.h>

using shelltest::ShellFixture;

namespace {

struct TrayFixture : ShellFixture {
    // The delay override reads the member each time the provider is computed, so a test that
    // changes delay must also invalidate activeProxyDelayProvider. Capturing this early does no
    // harm, because nothing is computed before the listen call in the body.
    explicit TrayFixture(ConnectionStatus start = Disconnected{})
        : ShellFixture({}, {platform::overrideWith(activeProxyDelayProvider,
                                                   [this](platform::Ref&) { return delay; })}) {
        // Has to stand between the base constructor, which sets initial back to Disconnected, and
        // listen, which starts the first build and so reads it.
        shelltest::ScriptedConnection::initial = std::move(start);
        follow = container->listen(systemTrayNotifierProvider, [](const auto&) {});
        settle();
    }

    // Waits until the notifier is no longer loading and a menu has been pushed. After the first
    // update the menu stays filled, so later calls depend on the loading state alone. An error
    // also counts as not loading. The extra round of events lets work queued by the update run.
    void settle() {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const auto state = container->read(systemTrayNotifierProvider);
            return !state.isLoading() && !tray->menu.isEmpty();
        }));
        QCoreApplication::processEvents();
    }

    void setStatus(ConnectionStatus status) {
        connection().set(std::move(status));
        settle();
    }

    int delay = 0;
    // Keeps the notifier listened to for the whole test, and ends before the container because
    // derived members are destroyed first.
    platform::Subscription follow;
};

} // namespace

TEST(SystemTrayNotifierTest, theFirstUpdateShowsTheDisconnectedTray) {
    TrayFixture f;
    // Waited for separately: the mark travels over the channel, and settle looks only at the
    // notifier's state and the menu.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.marks.isEmpty(); }));
    EXPECT_EQ(f.marks, QStringList{"none"});
    EXPECT_EQ(f.tray->icon, QStringLiteral("assets/images/tray_icon.png"));
    EXPECT_EQ(f.tray->toolTip, QStringLiteral("Quillmarsh - Tap to connect"));
    ASSERT_EQ(f.tray->menu.size(), 5);
    EXPECT_EQ(f.tray->menu[0].label, QStringLiteral("Connect"));
    EXPECT_FALSE(f.tray->menu[0].disabled);
    EXPECT_EQ(f.tray->menu[1].label, QStringLiteral("Choose location"));
    EXPECT_TRUE(f.tray->item(QStringLiteral("location"))->disabled);
    EXPECT_EQ(f.tray->menu[2].kind, TrayMenuItem::Kind::separator);
    EXPECT_EQ(f.tray->menu[3].label, QStringLiteral("Settings"));
    EXPECT_EQ(f.tray->menu[4].label, QStringLiteral("Quit"));
    // The application icon's text label is cleared once.
    EXPECT_EQ(f.window->badgeLabels, QStringList{QString()});
}

TEST(SystemTrayNotifierTest, eachStatusHasItsMarkIconAndFirstEntry) {
    struct Case {
        const char* name;
        ConnectionStatus status;
        bool dark;
        const char* mark;
        const char* icon;
        const char* entry;
        bool entryDisabled;
    };
    // The "_dark" suffix belongs to a light desktop: connected gives tray_icon_connected.png on
    // dark and tray_icon_connected_dark.png on light. tray_icon_disconnected.png has no such pair,
    // as the waiting and no-proxies entries show with opposite values of dark. The first menu
    // entry is disabled just in the three entries where a change is under way.
    for (const Case& c : {
             Case{"connected, dark", Connected{}, true, "ok", "tray_icon_connected.png", "Disconnect", false},
             Case{"connected, light", Connected{}, false, "ok", "tray_icon_connected_dark.png", "Disconnect", false},
             Case{"waiting", Waiting{}, true, "error", "tray_icon_disconnected.png", "Disconnect", false},
             Case{"no proxies", NoAvailableProxies{}, false, "error", "tray_icon_disconnected.png", "Disconnect", false},
             Case{"connecting", Connecting{}, true, "none", "tray_icon_disconnected.png", "Connecting…", true},
             Case{"disconnecting", Disconnecting{}, true, "none", "tray_icon_disconnected.png", "Disconnecting…", true},
             Case{"hot reload", HotReloading{}, true, "none", "tray_icon.png", "Applying changes…", true},
             Case{"disconnected, light", Disconnected{}, false, "none", "tray_icon_dark.png", "Connect", false},
         }) {
        TrayFixture f(c.status);
        f.tray->dark = c.dark;
        // The appearance is read at the next update: one comes with the first status change.
        f.setStatus(Connecting{});
        // Returns to the status under test, now with the new appearance in force; the checks below
        // read what this last update left.
        f.setStatus(c.status);
        ASSERT_FALSE(f.marks.isEmpty()) << c.name;
        EXPECT_EQ(f.marks.last(), QString::fromLatin1(c.mark)) << c.name;
        EXPECT_EQ(f.tray->icon, QStringLiteral("assets/images/") + QString::fromUtf8(c.icon)) << c.name;
        // Decoded as UTF-8 because some entries end in "…", which Latin-1 would turn into several
        // wrong characters.
        EXPECT_EQ(f.tray->menu[0].label, QString::fromUtf8(c.entry)) << c.name;
        EXPECT_EQ(f.tray->menu[0].disabled, c.entryDisabled) << c.name;
        // Choosing a location needs a full connection: while waiting or without proxies the first
        // entry already says "Disconnect", but this one stays disabled.
        EXPECT_EQ(f.tray->item(QStringLiteral("location"))->disabled, !c.status.is<Connected>()) << c.name;
    }
}

TEST(SystemTrayNotifierTest, aNewDelayWhileConnectedPushesOnlyTheToolTip) {
    TrayFixture f(Connected{});
    f.delay = 84;
    f.container->invalidate(activeProxyDelayProvider);
    f.settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.tray->toolTip.endsWith(u" : 84ms"); }));
    EXPECT_EQ(f.tray->toolTip, QStringLiteral("Quillmarsh - Connected : 84ms"));

    // Cleared once 84ms is showing, so whatever is recorded from here on comes from the step to
    // 120 alone.
    f.tray->pushes.clear();
    const QStringList marksBefore = f.marks;
    f.delay = 120;
    f.container->invalidate(activeProxyDelayProvider);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.tray->toolTip.endsWith(u" : 120ms"); }));
    // Gives a late icon or menu push the chance to show up before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.tray->pushes, QStringList{"toolTip"});
    EXPECT_EQ(f.marks, marksBefore);
}

TEST(SystemTrayNotifierTest, aRefusedIconIsPushedAgainAtTheNextUpdate) {
    TrayFixture f;
    f.tray->failIcon = true;
    // Set directly and not through setStatus, because the state to wait for here is the error
    // caused by the refused icon.
    f.connection().set(Connected{});
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.container->read(systemTrayNotifierProvider).hasError(); }));
    f.tray->failIcon = false;
    // Waiting brings an update with another icon, and Connected then asks once more for the one
    // that was refused. A single failure must not leave the notifier stuck in its error.
    f.setStatus(Waiting{});
    f.setStatus(Connected{});
    EXPECT_EQ(f.tray->icon, QStringLiteral("assets/images/tray_icon_connected.png"));
}

TEST(SystemTrayNotifierTest, clicksShowHideConnectAndQuit) {
    TrayFixture f;
    // The window notifier gets its first value before any click, so the first click acts on a
    // window known to be visible.
    f.run(f.container->future(windowNotifierProvider));
    auto& tray = f.container->notifier(systemTrayNotifierProvider);
    ASSERT_TRUE(f.window->visible);

    // A left click toggles: it hides a visible window and shows a hidden one. The right click
    // further down opens the menu instead.
    tray.onTrayIconMouseDown();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.window->visible; }));
    tray.onTrayIconMouseDown();
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->visible; }));

    tray.onTrayIconRightMouseDown();
    EXPECT_EQ(f.tray->popUps, 1);

    tray.onTrayMenuItemClick(*f.tray->item(QStringLiteral("connection")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.connection().toggles == 1; }));

    // "Choose location" with the window hidden brings it up with the focus.
    f.run(f.container->notifier(windowNotifierProvider).hide());
    // Read after the hide, so only the focus brought by the menu entry is counted.
    const int focuses = f.window->focuses;
    // Built by hand as an enabled entry, because the tray's own one is disabled while
    // disconnected.
    tray.onTrayMenuItemClick(TrayMenuItem{"location", "Choose location", TrayMenuItem::Kind::normal, false, {}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->visible && f.window->focuses == focuses + 1; }));

    // A key the notifier does not know must pass without effect; the quit that follows shows
    // clicks are still handled and happens exactly once.
    tray.onTrayMenuItemClick(TrayMenuItem{"unknown", "?", TrayMenuItem::Kind::normal, false, {}});
    tray.onTrayMenuItemClick(*f.tray->item(QStringLiteral("quit")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.window->quits == 1; }));
    EXPECT_TRUE(f.tray->destroyed);
}

TEST(SystemTrayNotifierTest, theMenuSignatureNamesEveryField) {
    const QList<TrayMenuItem> items{
        TrayMenuItem{"connection", "Connect", TrayMenuItem::Kind::normal, false, {}},
        TrayMenuItem{"", "", TrayMenuItem::Kind::separator, true, {}},
        TrayMenuItem{"x", "X", TrayMenuItem::Kind::normal, true, true}};
    // Items are joined by ";" and their fields by "|", with the kind first. The last two fields
    // stand in the opposite order to the initializers: the third item's final true is written
    // before its disabled flag. An unset value reads "null", so it cannot be mistaken for false.
    EXPECT_EQ(menuSignature(items),
              QStringLiteral("normal|connection|Connect|null|false;separator|||null|true;normal|x|X|true|true"));
}

// The delay travels from the proxy repository through the outbound in use to the tray: only the repository is a
// stand-in here, the delay seam is the real one.
TEST(SystemTrayNotifierTest, theToolTipShowsTheDelayOfTheProxyInUse) {
    auto proxies = std::make_shared<proxytest::FakeProxies>();
    // Uses ShellFixture and not TrayFixture, which would replace the delay provider this test
    // means to run.
    ShellFixture f({}, {platform::overrideWithValue(proxyRepositoryProvider, std::shared_ptr<ProxyRepository>(proxies)),
                        platform::overrideWithValue(hapticFeedbackProvider,
                                                    std::shared_ptr<HapticFeedback>(
                                                        std::make_shared<proxytest::RecordingHaptics>()))});
    const auto follow = f.container->listen(systemTrayNotifierProvider, [](const auto&) {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !f.tray->toolTip.isEmpty(); }));
    f.connection().set(Connected{});
    // The list is sent only once something has subscribed, so that a listener is there to receive
    // it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxies->active.subscriptions > 0; }));
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(84)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.tray->toolTip == u"Quillmarsh - Connected : 84ms"; }))
        << f.tray->toolTip.toStdString();
    // A second list on the same subscription must replace the number without any change of status.
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(131)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.tray->toolTip == u"Quillmarsh - Connected : 131ms"; }));
    // A timed-out test shows no number.
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(65535)));
    // The earlier number has to go as well: the tip falls back from "131ms" to the bare status.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.tray->toolTip == u"Quillmarsh - Connected"; }))
        << f.tray->toolTip.toStdString();
}
