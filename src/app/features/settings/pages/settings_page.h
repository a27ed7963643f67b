#pragma once

#include "features/settings/widget/option_page.h"

class QMenu;
class PreferenceRow;
class QPushButton;

// The root of the settings: options menu, the access-link tile, General, Routing, DNS, Inbound, TLS tricks, Reset
// VPN profile (when the host's VPN is used directly), Logs and About. Its back button returns to where it was opened from (home at every width).
class SettingsPage final : public OptionPage {
    Q_OBJECT

public:
    explicit SettingsPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    QMenu* optionsMenu() const { return menu_; }
    // Whether the host lets this page reset its VPN profile: the VPN is available and not served by the
    // privileged tunnel service.
    static bool showsResetTunnel(bool vpnAvailable, bool tunnelService) { return vpnAvailable && !tunnelService; }

private:
    void build() override;

    QMenu* menu_ = nullptr;
};
