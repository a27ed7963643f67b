#include "main_window.h"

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
    if (QApplication::windowIcon().isNull())
        DesktopStatusBadge::setBaseIcon(QIcon(QStringLiteral(":/host/assets/images/logo.svg")));
    // The window stays hidden until App's window service shows it (or silent start keeps it in the tray).
    serveWindowChannels(engine.hostMessenger(), AutostartEntry(QApplication::applicationFilePath()));
}

} // namespace host
