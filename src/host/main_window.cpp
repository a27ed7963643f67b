#include "main_window.h"

#include "plugin_registration.h"
#include "vpn/vpn_host.h"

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
}

MainWindow::~MainWindow() = default;

} // namespace host
