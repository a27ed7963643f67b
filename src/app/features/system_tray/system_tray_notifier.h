#pragma once

#include "core/logger/logger.h"
#include "features/connection/model/connection_status.h"
#include "features/system_tray/desktop_status_badge.h"
#include "features/system_tray/system_tray.h"
#include "async/result.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

class Translations;

// The URL-test delay of the outbound in use (activeProxyNotifierProvider) in milliseconds; 0 while there is none
// or it has no valid result.
extern const platform::Provider<int> activeProxyDelayProvider;

// What the tray shows for a connection status.
namespace tray_content {
DesktopBadgeStatus markOf(const ConnectionStatus& status);
// The icon asset for the mark and status at the given appearance.
QString iconOf(DesktopBadgeStatus mark, const ConnectionStatus& status, bool darkAppearance);
// "Quillmarsh - <status text>", with " : <delay>ms" while the mark is ok and the delay is known (above 0).
QString toolTipOf(DesktopBadgeStatus mark, const ConnectionStatus& status, int delay, const Translations& t);
QList<TrayMenuItem> menuOf(const ConnectionStatus& status, const Translations& t);
} // namespace tray_content

// Keeps the tray icon, its tooltip and menu and the status mark on the application's icon in line with the
// connection status, the active proxy's delay and the language, pushing only what changed; handles the tray's
// clicks. Lives for the run.
class SystemTrayNotifier : public platform::AsyncNotifier<platform::Unit>, public SystemTrayListener, private AppLogger {
public:
    SystemTrayNotifier() : AppLogger(QStringLiteral("SystemTrayNotifier")) {}
    ~SystemTrayNotifier() override;

    QCoro::Task<platform::Unit> build(platform::Ref ref) override;

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(const TrayMenuItem& item) override;

private:
    QCoro::Task<void> initializeTray(platform::Ref ref);

    std::shared_ptr<SystemTray> tray_;
    std::optional<DesktopBadgeStatus> lastMark_;
    std::optional<std::pair<QString, bool>> lastIcon_;
    std::optional<QString> lastToolTip_;
    std::optional<QString> lastMenuSignature_;
    bool dockLabelCleared_ = false;
};

extern const platform::AsyncNotifierProvider<SystemTrayNotifier> systemTrayNotifierProvider;
