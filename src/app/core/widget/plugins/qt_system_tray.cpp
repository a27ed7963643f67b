/*
 * Drives one tray icon and its menu, and passes clicks on both to the registered listeners.
 * Content goes in through setIcon, setToolTip and setContextMenu; signals from Qt come back out
 * through tell(). After destroy() the destroyed_ flag turns those setters into no-ops and makes
 * isAvailable() false, for good. Listeners are held as plain pointers, so each must be removed
 * before it is deleted.
 */
#include "core/widget/plugins/qt_system_tray.h"

#include "core/theme/platform_brightness.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>
#include <stdexcept>

QtSystemTray::QtSystemTray() : menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_.get());
    // Trigger is a plain click and Context a request for the menu; other reasons, such as a double
    // click, are not passed on.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            tell([](SystemTrayListener* listener) { listener->onTrayIconMouseDown(); });
        else if (reason == QSystemTrayIcon::Context)
            tell([](SystemTrayListener* listener) { listener->onTrayIconRightMouseDown(); });
    });
}

QtSystemTray::~QtSystemTray() = default;

template <typename Call>
void QtSystemTray::tell(Call call) {
    // Walks a copy, since a listener may add or remove listeners while it is called; the lookup in
    // the live list skips one that an earlier call removed.
    const auto listeners = listeners_;
    for (SystemTrayListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            call(listener);
    }
}

bool QtSystemTray::isAvailable() const {
    return !destroyed_ && QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtSystemTray::darkAppearance() const {
    return desktopBrightness() == Brightness::dark;
}

void QtSystemTray::setIcon(const QString& assetPath) {
    if (destroyed_)
        return;
    const QString resource = QStringLiteral(":/") + assetPath;
    // Checked first because QIcon does not report a missing file; the current icon stays when this
    // throws.
    if (!QFile::exists(resource))
        throw std::runtime_error("no tray icon asset " + assetPath.toStdString());
    icon_->setIcon(QIcon(resource));
    icon_->show();
    // While the tray is there a closed window is still reachable from it: closing the last window ends nothing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtSystemTray::setToolTip(const QString& toolTip) {
    if (!destroyed_)
        icon_->setToolTip(toolTip);
}

void QtSystemTray::setContextMenu(const QList<TrayMenuItem>& items) {
    if (destroyed_)
        return;
    menu_->clear();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(item.label);
        action->setObjectName(QStringLiteral("tray_") + item.key);
        action->setEnabled(!item.disabled);
        // An item without a checked value stays a plain action; one holding false becomes an
        // unticked check item.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        // The item is captured by copy because the list passed in may be gone when the user
        // clicks.
        connect(action, &QAction::triggered, this, [this, item] {
            tell([&item](SystemTrayListener* listener) { listener->onTrayMenuItemClick(item); });
        });
    }
}

void QtSystemTray::popUpContextMenu() {
    // Where the desktop opens the menu itself on a right click, it is already up.
    if (!destroyed_ && !menu_->isVisible())
        menu_->popup(QCursor::pos());
}

void QtSystemTray::destroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    icon_->hide();
    menu_->close();
}

void QtSystemTray::addListener(SystemTrayListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void QtSystemTray::removeListener(SystemTrayListener* listener) {
    std::erase(listeners_, listener);
}
