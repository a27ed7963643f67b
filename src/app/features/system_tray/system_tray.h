#pragma once

#include "state/providers.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One entry of the tray menu.
struct TrayMenuItem {
    enum class Kind { normal, separator };

    QString key;
    QString label;
    Kind kind = Kind::normal;
    bool disabled = false;
    std::optional<bool> checked;

    bool operator==(const TrayMenuItem&) const = default;
};

// The menu's identity for the "push only what changed" cache: each item's kind, key, label, check state and
// disabled flag joined by "|", the items joined by ";".
QString menuSignature(const QList<TrayMenuItem>& items);

class SystemTrayListener {
public:
    virtual ~SystemTrayListener() = default;
    virtual void onTrayIconMouseDown() = 0;
    virtual void onTrayIconRightMouseDown() = 0;
    virtual void onTrayMenuItemClick(const TrayMenuItem& item) = 0;
};

// The desktop's tray (status notifier area): one icon with a tooltip and a menu. Runs on the GUI thread; a push
// that the desktop refuses throws.
class SystemTray {
public:
    virtual ~SystemTray() = default;

    // Whether the desktop shows tray icons at all.
    virtual bool isAvailable() const = 0;
    // Whether the panel behind the icon is dark, as far as the desktop tells.
    virtual bool darkAppearance() const = 0;
    // An image asset path such as "assets/images/tray_icon.png".
    virtual void setIcon(const QString& assetPath) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void popUpContextMenu() = 0;
    // Removes the icon for good.
    virtual void destroy() = 0;

    virtual void addListener(SystemTrayListener* listener) = 0;
    virtual void removeListener(SystemTrayListener* listener) = 0;
};

// Where there is no tray: nothing is shown and nothing is ever clicked.
class NoSystemTray final : public SystemTray {
public:
    bool isAvailable() const override { return false; }
    bool darkAppearance() const override { return false; }
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setContextMenu(const QList<TrayMenuItem>&) override {}
    void popUpContextMenu() override {}
    void destroy() override {}
    void addListener(SystemTrayListener*) override {}
    void removeListener(SystemTrayListener*) override {}
};

// The screens register the desktop's tray when the run's container is made.
extern const platform::Provider<std::shared_ptr<SystemTray>> systemTrayProvider;
