#pragma once

#include "features/window/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

// The host's main window through Qt Widgets: the top-level window that holds the application's view. Moves and
// resizes are reported once they have settled (the desktop gives a stream of them while the user drags); a close
// request is turned into WindowEvent::close while closing is prevented. Without a main window (a run without the
// host's window) it behaves as NoWindowManager.
class QtWindowManager final : public QObject, public WindowManager {
public:
    static constexpr int settleMs = 400;

    // window: the main window; by default the first top-level QMainWindow of the application.
    explicit QtWindowManager(QWidget* window = nullptr);
    ~QtWindowManager() override;

    void prepare(QSizeF size, bool center, QSizeF minimumSize) override;
    void show() override;
    void focus() override;
    void hide() override;
    bool isVisible() const override;
    bool isMaximized() const override;
    void maximize() override;
    QSizeF size() const override;
    std::optional<QPointF> position() const override;
    void setPosition(QPointF position) override;
    void setSkipTaskbar(bool skip) override;
    void setPreventClose(bool prevent) override;
    void setBadgeLabel(const QString& label) override;
    void destroy() override;
    QList<DisplayArea> displays() const override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;

    // Wayland keeps a window's position to itself: it can neither be read nor set.
    static bool positionHidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const;
    void emitEvent(WindowEvent event);

    mutable QPointer<QWidget> window_;
    mutable bool filtering_ = false;
    std::vector<WindowListener*> listeners_;
    QTimer moveSettled_;
    QTimer resizeSettled_;
    Qt::WindowStates lastStates_ = Qt::WindowNoState;
    bool preventClose_ = false;
};
