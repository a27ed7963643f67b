#pragma once

#include "async/clock.h"
#include "core/ambient/listenable_flag.h"
#include "features/app/app_lifecycle.h"

#include <chrono>
#include <memory>
#include <optional>

// Whether the decorative loops may move. They move for 10 s after each wake (a connection status change), only
// while the root allows it; whether the app is seen decides whether the shared clock ticks at all.
class AmbientMotion : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds wakeWindow{10};

    explicit AmbientMotion(platform::Clock& clock, QObject* parent = nullptr);

    // Loops may move now.
    const ListenableFlag& ambientMotion() const { return ambientMotion_; }
    // The app is on screen: its lifecycle is visible and the main window is not hidden.
    const ListenableFlag& appSeen() const { return appSeen_; }
    // The main window has the keyboard focus; the window sets it.
    ListenableFlag& windowFocused() { return windowFocused_; }
    bool ambientAllowed() const { return allowed_; }

    // 10 s of motion from now, when allowed.
    void wakeAmbientMotion();
    void allowAmbientMotion(bool allowed);
    // None counts as visible, like resumed and inactive; resumed also shows the window again.
    void seeLifecycle(std::optional<AppLifecycleState> state);
    void seeWindow(bool hidden);

private:
    void updateSeen() { appSeen_.set(lifecycleVisible_ && !windowHidden_); }

    platform::Clock& clock_;
    ListenableFlag ambientMotion_{false};
    ListenableFlag appSeen_{true};
    ListenableFlag windowFocused_{true};
    bool allowed_ = false;
    bool lifecycleVisible_ = true;
    bool windowHidden_ = false;
    std::unique_ptr<platform::TimerHandle> wakeTimer_;
};
