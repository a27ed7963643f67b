#include "main_window.h"

namespace host {

MainWindow::MainWindow(platform::ViewEngine& engine) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillmarsh"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);
    setCentralWidget(engine.rootView());
}

} // namespace host
