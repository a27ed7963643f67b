/*
 * Keeps the tray in step with the connection and carries out the clicks on it. build registers the
 * notifier as listener, then initializeTray derives mark, icon, tooltip and menu through the
 * tray_content functions and pushes those that differ from the last ones sent. The listener
 * methods start detached work on the window, the connection and the router; a connection change
 * that follows comes back through the watched provider and runs build again.
 */
#include "features/system_tray/system_tray_notifier.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/root_nav_key.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/window/desktop_channels.h"
#include "features/window/window_manager.h"
#include "features/window/window_notifier.h"
#include "gen/translations.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tray_content {

// Statuses not tested here, such as Connecting and Disconnected, carry no mark.
DesktopBadgeStatus markOf(const ConnectionStatus& status) {
    if (status.is<Connected>())
        return DesktopBadgeStatus::ok;
    if (status.is<NoAvailableProxies>() || status.is<Waiting>())
        return DesktopBadgeStatus::error;
    return DesktopBadgeStatus::none;
}

// The mark decides first, and the status matters only without one. The assets ending in _dark are
// used when the panel is not dark. Connecting and Disconnecting share the icon of the error mark,
// which is the same for both panels.
QString iconOf(DesktopBadgeStatus mark, const ConnectionStatus& status, bool darkAppearance) {
    switch (mark) {
    case DesktopBadgeStatus::ok:
        return darkAppearance ? u"assets/images/tray_icon_connected.png"_s
                              : u"assets/images/tray_icon_connected_dark.png"_s;
    case DesktopBadgeStatus::error:
        return u"assets/images/tray_icon_disconnected.png"_s;
    case DesktopBadgeStatus::none:
        break;
    }
    if (status.is<Connecting>() || status.is<Disconnecting>())
        return u"assets/images/tray_icon_disconnected.png"_s;
    return darkAppearance ? u"assets/images/tray_icon.png"_s : u"assets/images/tray_icon_dark.png"_s;
}

// When connected with a delay of 85, the status text is followed by " : 85ms".
QString toolTipOf(DesktopBadgeStatus mark, const ConnectionStatus& status, int delay, const Translations& t) {
    QString text = u"Quillmarsh - "_s + status.present(t);
    // No number before the first test result or after a failed one.
    if (mark == DesktopBadgeStatus::ok && delay > 0)
        text += u" : "_s + QString::number(delay) + u"ms"_s;
    return text;
}

QList<TrayMenuItem> menuOf(const ConnectionStatus& status, const Translations& t) {
    const auto& c = t.connection();
    // The starting value stays for Connected and for every status not tested below,
    // NoAvailableProxies and Waiting included.
    QString label = c.disconnect();
    if (status.is<Disconnected>())
        label = c.connect();
    else if (status.is<Connecting>())
        label = c.connecting();
    else if (status.is<Disconnecting>())
        label = c.disconnecting();
    else if (status.is<HotReloading>())
        label = c.hotReloading();
    // Disables the connection entry while a change is under way, so the menu cannot start another
    // toggle in the middle of it.
    const bool busy = status.is<Connecting>() || status.is<Disconnecting>() || status.is<HotReloading>();
    const auto entry = [](QString key, QString text, bool disabled) {
        return TrayMenuItem{std::move(key), std::move(text), TrayMenuItem::Kind::normal, disabled, std::nullopt};
    };
    // onTrayMenuItemClick matches on these keys, so a key changed here must change there too.
    return {
        entry(u"connection"_s, label, busy),
        entry(u"location"_s, t.pages().home().chooseLocation(), !status.is<Connected>()),
        TrayMenuItem{QString(), QString(), TrayMenuItem::Kind::separator, true, std::nullopt},
        entry(u"settings"_s, t.pages().settings().title(), false),
        entry(u"quit"_s, t.common().quit(), false),
    };
}

} // namespace tray_content

// The tray holds a plain pointer to this listener and is shared, so it may outlive the notifier;
// the pointer has to be withdrawn first.
SystemTrayNotifier::~SystemTrayNotifier() {
    if (tray_)
        tray_->removeListener(this);
}

QCoro::Task<platform::Unit> SystemTrayNotifier::build(platform::Ref ref) {
    // build runs again whenever a watched input changes; this check registers the listener only
    // the first time.
    if (!tray_) {
        tray_ = ref.read(systemTrayProvider);
        tray_->addListener(this);
    }
    auto updating = initializeTray(ref);
    co_await updating;
    co_return platform::unit;
}

QCoro::Task<void> SystemTrayNotifier::initializeTray(platform::Ref ref) {
    // Turns null if the notifier is destroyed during a wait, so it is checked after each one
    // before members are touched.
    QPointer<SystemTrayNotifier> self(this);
    // This copy keeps the tray alive across the waits, whatever happens to the notifier.
    const auto tray = tray_;

    // Every input is watched before the first wait, so any of them changing rebuilds the tray.
    const auto& connection = ref.watch(connectionNotifierProvider);
    // Until the connection has a value, the tray shows it as disconnected.
    const ConnectionStatus status =
        connection.valueOrNull() ? *connection.valueOrNull() : ConnectionStatus(Disconnected{});
    // Watched only while connected, since the tooltip shows a delay in no other state.
    const int delay = status.is<Connected>() ? ref.watch(activeProxyDelayProvider) : 0;
    auto textsTask = ref.watchFuture(translationsProvider);
    platform::BinaryMessenger* messenger = ref.read(desktopChannelsMessengerProvider);
    const auto window = ref.read(windowManagerProvider);

    const DesktopBadgeStatus mark = tray_content::markOf(status);
    if (mark != lastMark_) {
        // Set before the wait, so a run that starts meanwhile does not send the same mark again.
        // It needs no reset on failure, because setStatus swallows its errors.
        lastMark_ = mark;
        auto marking = DesktopStatusBadge::setStatus(messenger, mark);
        co_await marking;
        if (!self)
            co_return;
    }

    const std::shared_ptr<const Translations> texts = co_await textsTask;
    if (!self)
        co_return;

    // Template images (tinted by the panel) do not exist here: the flag only takes part in the cache.
    const std::pair<QString, bool> icon{tray_content::iconOf(mark, status, tray->darkAppearance()),
                                        mark == DesktopBadgeStatus::none && status.is<Disconnected>()};
    if (icon != lastIcon_) {
        // Recorded before the push and cleared again if the tray refuses, so the next run retries
        // a failed icon but does not repeat an accepted one. Tooltip and menu below work the same
        // way.
        lastIcon_ = icon;
        try {
            tray->setIcon(icon.first);
        } catch (...) {
            lastIcon_.reset();
            // Ends this run: tooltip and menu are not pushed until build runs again.
            throw;
        }
    }

    // Clears the window's badge label once per notifier, in the first run that gets past the icon.
    if (!dockLabelCleared_) {
        dockLabelCleared_ = true;
        window->setBadgeLabel(QString());
    }

    const QString toolTip = tray_content::toolTipOf(mark, status, delay, *texts);
    if (toolTip != lastToolTip_) {
        lastToolTip_ = toolTip;
        try {
            tray->setToolTip(toolTip);
        } catch (...) {
            lastToolTip_.reset();
            throw;
        }
    }

    const QList<TrayMenuItem> menu = tray_content::menuOf(status, *texts);
    // A new language changes the labels and with them the signature, so the menu is pushed again
    // even when the connection stayed as it was.
    const QString signature = menuSignature(menu);
    if (signature != lastMenuSignature_) {
        lastMenuSignature_ = signature;
        try {
            tray->setContextMenu(menu);
        } catch (...) {
            lastMenuSignature_.reset();
            throw;
        }
    }
}

void SystemTrayNotifier::onTrayIconMouseDown() {
    platform::startDetached(ref().notifier(windowNotifierProvider).showOrHide());
}

void SystemTrayNotifier::onTrayIconRightMouseDown() {
    if (tray_)
        tray_->popUpContextMenu();
}

// Goes by the key alone, so labels can be translated freely. The separator's empty key and unknown
// keys do nothing.
void SystemTrayNotifier::onTrayMenuItemClick(const TrayMenuItem& item) {
    const platform::Ref handle = ref();
    if (item.key == u"connection") {
        platform::startDetached(handle.notifier(connectionNotifierProvider).toggleConnection());
        return;
    }
    if (item.key == u"quit") {
        platform::startDetached(handle.notifier(windowNotifierProvider).exit());
        return;
    }
    if (item.key != u"settings" && item.key != u"location")
        return;
    // Only two keys get this far, and "location" leads to the route named "proxies".
    const QString route = item.key == u"settings" ? u"settings"_s : u"proxies"_s;
    // Taken before the wait: the tray may have been rebuilt by the time the window is up.
    auto& window = handle.notifier(windowNotifierProvider);
    const auto rootNav = handle.read(rootNavKeyProvider);
    QPointer<platform::Router> appRouter = handle.read(appRouterNotifierProvider);
    // The values are passed as parameters, not captured: the coroutine keeps its own copies of
    // parameters, while captures would vanish with the temporary lambda as soon as this statement
    // ends.
    platform::startDetached([](QPointer<WindowNotifier> windowNotifier, std::shared_ptr<RootNavKey> key,
                               QPointer<platform::Router> router, QString name) -> QCoro::Task<void> {
        if (!windowNotifier)
            co_return;
        auto showing = windowNotifier->show(true);
        co_await showing;
        // The navigator state or the router may have gone while the window was being shown; the
        // window then stays up without changing page.
        if (!key->currentState() || !router)
            co_return;
        auto going = router->goNamed(name);
        co_await going;
    }(&window, rootNav, appRouter, route));
}

// Reduces the active outbound to one number, where 0 means there is nothing to show; toolTipOf
// relies on that with its delay > 0 test.
const platform::Provider<int> activeProxyDelayProvider{
    "activeProxyDelayProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        const auto& active = ref.watch(activeProxyNotifierProvider);
        // An error counts as no outbound, even if an earlier value is still held beside it.
        const auto* outbound = active.hasError() ? nullptr : active.valueOrNull();
        if (!outbound)
            return 0;
        // Not tested yet, or timed out: no number.
        const qint64 delay = outbound->url_test_delay();
        // Validity is tested on the 64-bit value, before it is narrowed to int.
        return isValidDelay(delay) ? static_cast<int>(delay) : 0;
    }};

const platform::AsyncNotifierProvider<SystemTrayNotifier> systemTrayNotifierProvider{"systemTrayNotifierProvider",
                                                                                     platform::Lifetime::keepAlive()};
