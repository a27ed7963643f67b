/*
 * Sets the main window up from stored preferences and later shows, hides, saves and closes it.
 * build() runs initWindowState(), which checks the stored size and position, prepares the window
 * and then shows it or leaves it hidden. hideOrQuit() turns to exit() when there is no system tray
 * to bring the window back from. pendingMaximize_ carries a maximized state from a hidden start to
 * the first show().
 */
#include "features/window/window_notifier.h"

#include "async/wait_at_most.h"
#include "core/preferences/preferences.h"
#include "core/utils/clock_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/system_tray/system_tray.h"
#include "features/window/window_geometry.h"
#include "features/window/window_manager.h"
#include "korvanecore/core_interface/core_interface_macos.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QString text(QPointF point) {
    return u"Offset("_s + QString::number(point.x(), 'f', 1) + u", "_s + QString::number(point.y(), 'f', 1) + u')';
}

QString text(QSizeF size) {
    return u"Size("_s + QString::number(size.width(), 'f', 1) + u", "_s + QString::number(size.height(), 'f', 1) +
           u')';
}

// A tunnel the system's VPN extension runs (connected, connecting or reasserting) outlives the application.
bool extensionTunnelRuns(const std::shared_ptr<KorvaneCoreService>& service) {
    if (!service)
        return false;
    const auto* vpn = dynamic_cast<const CoreInterfaceMacOS*>(&service->coreInterface());
    // A false answer makes exit() abort the connection. That covers other core interfaces, where
    // the cast gives null, and one that is not platform managed or has a tunnel service.
    if (!vpn || !vpn->platformManaged() || vpn->tunnelService())
        return false;
    const QString& status = vpn->hostStatus();
    return status == u"connected" || status == u"connecting" || status == u"reasserting";
}

} // namespace

QCoro::Task<platform::Unit> WindowNotifier::build(platform::Ref) {
    auto init = initWindowState();
    co_await init;
    co_return platform::unit;
}

bool WindowNotifier::staysHiddenAtStart() const {
    return ref().read(Preferences::silentStart) && ref().read(systemTrayProvider)->isAvailable();
}

bool WindowNotifier::checkWindowVisivility(QPointF position, QSizeF size) const {
    return window_geometry::fitsOnADisplay(position, size, ref().read(windowManagerProvider)->displays());
}

QCoro::Task<void> WindowNotifier::initWindowState() {
    const platform::Ref& handle = ref();
    const auto window = handle.read(windowManagerProvider);

    const bool maximized = handle.read(Preferences::windowMaximized);
    loggy().debug(u"window state. maximized: "_s + (maximized ? u"true"_s : u"false"_s));

    const QSizeF stored = handle.read(Preferences::windowSize);
    // A stored 300 by 900 becomes 368 by 900; one with a zero or non-finite side falls back to 868
    // by 668.
    const auto usable = window_geometry::usableSize(stored);
    if (!usable)
        loggy().warning(u"window state. unusable stored size, using the default: "_s + text(stored));
    const QSizeF size = usable.value_or(window_geometry::defaultSize);
    loggy().debug(u"window state. size: "_s + text(size));

    const auto storedPosition = handle.read(Preferences::windowPosition);
    const auto position = window_geometry::usablePosition(storedPosition);
    if (storedPosition && !position)
        loggy().warning(u"window state. unusable stored position, centering: "_s + text(*storedPosition));
    // Tested with the corrected size, since a window enlarged to the minimum may no longer fit
    // where it was stored.
    const bool visible = position && checkWindowVisivility(*position, size);
    loggy().debug(u"window state. position: "_s + (visible ? text(*position) : u"centered"_s));

    const bool silentStart = handle.read(Preferences::silentStart);
    loggy().debug(u"window state. silent start: "_s + (silentStart ? u"Enabled"_s : u"Disabled"_s));

    // Comes before any show, as the manager requires; it centres exactly when no stored position
    // is restored.
    window->prepare(size, !visible, window_geometry::minimumSize);
    if (visible) {
        window->setPosition(*position);
        loggy().debug(u"restoring window to position: "_s + text(*position));
    } else {
        loggy().debug(u"no previous position found, centering window"_s);
    }

    // Differs from silentStart when no tray is available: the window is then shown despite the
    // setting.
    const bool hidden = staysHiddenAtStart();
    if (silentStart && !hidden)
        loggy().warning(u"silent start without a system tray, showing the window so the app stays reachable"_s);
    if (maximized) {
        if (hidden) {
            // Left to the first show(), so the window stays untouched during a hidden start.
            pendingMaximize_ = true;
            loggy().debug(u"window maximized once it is shown"_s);
        } else {
            window->maximize();
            loggy().debug(u"restoring window to maximized state"_s);
        }
    }
    if (hidden) {
        loggy().debug(u"silent start, remain hidden accessible via tray"_s);
    } else {
        auto showing = show(false);
        co_await showing;
        loggy().debug(u"showing app window on start"_s);
    }
}

QCoro::Task<void> WindowNotifier::show(bool focus) {
    const auto window = ref().read(windowManagerProvider);
    window->show();
    if (pendingMaximize_) {
        // Cleared once used, so later shows leave alone whatever state the user has chosen since.
        pendingMaximize_ = false;
        window->maximize();
    }
    if (focus)
        window->focus();
    // Undoes the task bar removal done by hide().
    window->setSkipTaskbar(false);
    co_return;
}

QCoro::Task<void> WindowNotifier::hide() {
    const auto window = ref().read(windowManagerProvider);
    window->hide();
    window->setSkipTaskbar(true);
    co_return;
}

QCoro::Task<void> WindowNotifier::hideOrQuit() {
    if (ref().read(systemTrayProvider)->isAvailable()) {
        auto hiding = hide();
        co_await hiding;
        co_return;
    }
    loggy().info(u"no system tray to bring a hidden window back from: quitting instead of hiding"_s);
    auto quitting = exit();
    co_await quitting;
}

QCoro::Task<void> WindowNotifier::showOrHide() {
    if (ref().read(windowManagerProvider)->isVisible()) {
        auto hiding = hide();
        co_await hiding;
    } else {
        auto showing = show(true);
        co_await showing;
    }
}

QCoro::Task<void> WindowNotifier::saveWindowState() {
    const platform::Ref handle = ref();
    const auto window = handle.read(windowManagerProvider);
    // While maximized only the flag is stored, so the last normal size and position stay saved
    // instead of being replaced by the maximized ones.
    if (window->isMaximized()) {
        auto storing = handle.notifier(Preferences::windowMaximized).update(true);
        co_await storing;
        co_return;
    }
    // Both are read before the first wait, so the stored pair describes one moment even if the
    // window moves during the stores.
    const QSizeF size = window->size();
    const std::optional<QPointF> position = window->position();
    auto maximizedStored = handle.notifier(Preferences::windowMaximized).update(false);
    co_await maximizedStored;
    auto sizeStored = handle.notifier(Preferences::windowSize).update(size);
    co_await sizeStored;
    // Where the position cannot be read (Wayland) the stored one stays as it was.
    if (position) {
        auto positionStored = handle.notifier(Preferences::windowPosition).update(position);
        co_await positionStored;
    }
}

// Quits in a fixed order: connection, core, tray icon, window. A failure in the first two is
// logged and does not stop the rest, and their limits add up to 7 seconds (2 + 5).
QCoro::Task<void> WindowNotifier::exit() {
    QPointer<WindowNotifier> self(this);
    // Everything needed later is fetched before the first wait, so the steps after it do not go
    // back through this object.
    const platform::Ref handle = ref();
    const Logger log = loggy();
    const auto window = handle.read(windowManagerProvider);
    const auto tray = handle.read(systemTrayProvider);
    const auto service = handle.read(korvaneCoreServiceProvider);
    platform::Clock& clock = *handle.read(clockProvider);

    if (!extensionTunnelRuns(service)) {
        std::optional<platform::Error> failure;
        try {
            auto aborting = handle.notifier(connectionNotifierProvider).abortConnection();
            auto bounded = platform::waitAtMost(std::move(aborting), abortLimit, clock);
            const auto outcome = co_await bounded;
            // An error reported in the outcome is thrown into the same catch as one raised by the
            // wait, so both are logged alike below.
            if (!outcome)
                throw outcome.error();
        } catch (...) {
            failure = platform::Error::current();
        }
        if (failure)
            log.warning(u"error aborting connection on quit"_s, failure, failure->stackTrace);
    }

    // Runs whatever became of the abort, but only when there is a service and its interface is a
    // desktop one; others skip the shutdown.
    if (auto* desktop = service ? dynamic_cast<CoreInterfaceDesktop*>(&service->coreInterface()) : nullptr) {
        std::optional<platform::Error> failure;
        try {
            auto stopping = platform::waitAtMost(desktop->shutdown(), shutdownLimit, clock);
            const auto outcome = co_await stopping;
            if (!outcome)
                throw outcome.error();
        } catch (...) {
            failure = platform::Error::current();
        }
        if (failure)
            log.warning(u"error stopping the core on quit"_s, failure, failure->stackTrace);
    }

    tray->destroy();
    // Last, because destroying the window ends the program.
    window->destroy();
}

const platform::AsyncNotifierProvider<WindowNotifier> windowNotifierProvider{"windowNotifierProvider",
                                                                             platform::Lifetime::keepAlive()};
