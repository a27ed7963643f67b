#pragma once

#include "engine/view_engine.h"

#include <QMainWindow>

namespace host {

// The application's one main window: hosts the engine's view, in which App draws everything.
class MainWindow final : public QMainWindow {
public:
    static constexpr QSize minimumWindowSize{368, 568};
    static constexpr QSize defaultWindowSize{868, 668};

    explicit MainWindow(platform::ViewEngine& engine);
};

} // namespace host
