#pragma once

#include "state/providers.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

// What happens to the main window, as the window-control facility reports it.
enum class WindowEvent { close, focus, blur, maximize, unmaximize, resized, moved, minimize, restore };

class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowEvent(WindowEvent event) = 0;
};

// One display's visible area (the screen without panels); a part the platform does not report is missing.
struct DisplayArea {
    std::optional<QPointF> origin;
    std::optional<QSizeF> size;
};

// The application's main window as the windowing system sees it (logical pixels). Calls run on the GUI thread and
// take effect at once. Tests replace it with a fake.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Before the first show: the size, centred on the primary display or not, and the smallest size allowed.
    virtual void prepare(QSizeF size, bool center, QSizeF minimumSize) = 0;
    // Makes the window visible (restored when minimized) without taking the focus.
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual QSizeF size() const = 0;
    // None where the windowing system keeps a window's position to itself (Wayland).
    virtual std::optional<QPointF> position() const = 0;
    virtual void setPosition(QPointF position) = 0;
    // The application's entry in the task bar, the desktop's stand-in for a dock icon.
    virtual void setSkipTaskbar(bool skip) = 0;
    // On: a close request reaches the listeners (WindowEvent::close) instead of closing the window.
    virtual void setPreventClose(bool prevent) = 0;
    // The text mark on the application's icon; the desktop shows none, so only clearing it is asked for.
    virtual void setBadgeLabel(const QString& label) = 0;
    // Destroys the window, which ends the program.
    virtual void destroy() = 0;
    // The displays' visible areas, primary first.
    virtual QList<DisplayArea> displays() const = 0;

    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
};

// Where there is no window (a run without screens): every operation does nothing, every query answers "none".
class NoWindowManager final : public WindowManager {
public:
    void prepare(QSizeF, bool, QSizeF) override {}
    void show() override;
    void focus() override {}
    void hide() override {}
    bool isVisible() const override { return false; }
    bool isMaximized() const override { return false; }
    void maximize() override {}
    QSizeF size() const override { return {}; }
    std::optional<QPointF> position() const override { return std::nullopt; }
    void setPosition(QPointF) override {}
    void setSkipTaskbar(bool) override {}
    void setPreventClose(bool) override {}
    void setBadgeLabel(const QString&) override {}
    void destroy() override;
    QList<DisplayArea> displays() const override { return {}; }
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}
};

// The screens register the desktop's window when the run's container is made.
extern const platform::Provider<std::shared_ptr<WindowManager>> windowManagerProvider;
