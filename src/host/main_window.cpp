#include "main_window.h"

#include "plugin_registration.h"
#include "vpn/vpn_host.h"
#include "desktop_status_badge.h"
#include "window_channels.h"

#include <QApplication>
#include <QIcon>

namespace host {

MainWindow::MainWindow(platform::ViewEngine& engine) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillmarsh"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    setCentralWidget(engine.rootView());

    vpn_ = std::make_unique<VpnHost>(engine.hostMessenger(), AppBundle::current());
    WindowPluginRegistry registry(engine.hostMessenger(), *this);
    registerGeneratedPlugins(registry);
    if (QApplication::windowIcon().isNull())
        DesktopStatusBadge::setBaseIcon(QIcon(QStringLiteral(":/assets/linux/quillmarsh.svg")));
    // The window stays hidden until App's window service shows it (or silent start keeps it in the tray).
    serveWindowChannels(engine.hostMessenger(), AutostartEntry(QApplication::applicationFilePath()));
}

MainWindow::~MainWindow() = default;

} // namespace host
