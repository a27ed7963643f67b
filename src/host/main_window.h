#pragma once

#include "engine/view_engine.h"

#include <QMainWindow>

#include <memory>

namespace host {

class VpnHost;

// The application's one main window: hosts the engine's view, in which App draws everything.
class MainWindow final : public QMainWindow {
public:
    static constexpr QSize minimumWindowSize{368, 568};
    static constexpr QSize defaultWindowSize{868, 668};

    explicit MainWindow(platform::ViewEngine& engine);
    ~MainWindow() override;

private:
    std::unique_ptr<VpnHost> vpn_; // serves the VPN channel pair for the window's whole life
};

} // namespace host
