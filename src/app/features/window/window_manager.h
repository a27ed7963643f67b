#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>

// The application's main window as the windowing system sees it. Tests replace it with a fake.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Shows the main window, restored when minimized, raised and focused. Throws when there is none.
    virtual QCoro::Task<void> show() = 0;
    // Ends the event loop, and with it the program.
    virtual void quit() = 0;
};

// Reaches the host's main window at the level of QWindow, so that logic needs no widgets.
class GuiWindowManager final : public WindowManager {
public:
    QCoro::Task<void> show() override;
    void quit() override;
};

inline const platform::Provider<std::shared_ptr<WindowManager>> windowManagerProvider{
    "windowManagerProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<WindowManager> { return std::make_shared<GuiWindowManager>(); }};
