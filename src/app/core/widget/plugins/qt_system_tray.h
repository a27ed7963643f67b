#pragma once

#include "features/system_tray/system_tray.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

// The desktop's tray through QSystemTrayIcon. The icon appears with the first icon pushed to it; its menu is a
// QMenu (exported to the panel where the desktop wants that). Dark appearance: Qt 6.4 has no colour-scheme query,
// so the desktop palette's lightness (as it was before the application's own theme replaced it) decides.
class QtSystemTray final : public QObject, public SystemTray {
public:
    QtSystemTray();
    ~QtSystemTray() override;

    bool isAvailable() const override;
    bool darkAppearance() const override;
    void setIcon(const QString& assetPath) override;
    void setToolTip(const QString& toolTip) override;
    void setContextMenu(const QList<TrayMenuItem>& items) override;
    void popUpContextMenu() override;
    void destroy() override;
    void addListener(SystemTrayListener* listener) override;
    void removeListener(SystemTrayListener* listener) override;

    // For the pictures of the tests.
    QMenu* menu() const { return menu_.get(); }

private:
    template <typename Call>
    void tell(Call call);

    QSystemTrayIcon* icon_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::vector<SystemTrayListener*> listeners_;
    bool destroyed_ = false;
};
