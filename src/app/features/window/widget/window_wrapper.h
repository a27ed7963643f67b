#pragma once

#include "features/window/window_manager.h"
#include "state/providers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The outermost layer of the root: hears the main window's events. A close request becomes hide, exit or the
// closing question by "action_at_close" (hide while the root navigator is not there yet); maximizing, restoring
// and the end of a move or resize store the geometry. Close requests are intercepted from its first frame on.
class WindowWrapper final : public QWidget, public WindowListener {
public:
    WindowWrapper(platform::ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);
    ~WindowWrapper() override;

    void onWindowEvent(WindowEvent event) override;
    bool closingDialogOpen() const { return closingDialogOpen_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> handleClose();

    platform::ProviderContainer& container_;
    std::shared_ptr<WindowManager> window_;
    std::vector<platform::Subscription> subscriptions_;
    bool closingDialogOpen_ = false;
    bool interceptionAsked_ = false;
};
