/*
 * Controls the main window and reports what happens to it. Methods reach the window through
 * window(), which finds it when needed and installs this object as its event filter; the filter
 * turns Qt events into WindowEvent values that emitEvent() passes to the listeners. Moves and
 * resizes go through two timers first. Without a window, queries about it give false or empty
 * values. Listeners are plain pointers, so each must be removed before it is deleted.
 */
#include "core/widget/plugins/qt_window_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

QtWindowManager::QtWindowManager(QWidget* window) : window_(window) {
    for (QTimer* timer : {&moveSettled_, &resizeSettled_}) {
        timer->setSingleShot(true);
        timer->setInterval(settleMs);
    }
    connect(&moveSettled_, &QTimer::timeout, this, [this] { emitEvent(WindowEvent::moved); });
    connect(&resizeSettled_, &QTimer::timeout, this, [this] { emitEvent(WindowEvent::resized); });
}

QtWindowManager::~QtWindowManager() {
    if (window_)
        window_->removeEventFilter(this);
}

// Finds the window on first need and again after it was deleted, and attaches the event filter
// once per window. It is const so that the getters can use it too, hence the mutable members and
// the const_cast.
QWidget* QtWindowManager::window() const {
    if (!window_) {
        // The old filter went with the old window, so a newly found one must get its own.
        filtering_ = false;
        const auto widgets = QApplication::topLevelWidgets();
        const auto main = std::find_if(widgets.begin(), widgets.end(),
                                       [](QWidget* widget) { return qobject_cast<QMainWindow*>(widget); });
        if (main != widgets.end())
            window_ = *main;
    }
    if (window_ && !filtering_) {
        auto* self = const_cast<QtWindowManager*>(this);
        window_->installEventFilter(self);
        self->lastStates_ = window_->windowState();
        filtering_ = true;
    }
    return window_;
}

bool QtWindowManager::positionHidden() {
    return QGuiApplication::platformName().startsWith(u"wayland");
}

void QtWindowManager::prepare(QSizeF size, bool center, QSizeF minimumSize) {
    QWidget* w = window();
    if (!w)
        return;
    // The minimum goes first because resize() is bounded by it: asking for 300 x 200 with a
    // minimum of 400 x 300 gives 400 x 300, the size used for centring below.
    w->setMinimumSize(minimumSize.toSize());
    w->resize(size.toSize());
    if (center && !positionHidden()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // On a 1920 x 1040 area at the origin an 800 x 600 window is moved to 560, 220.
            QRect frame(QPoint(), w->size());
            frame.moveCenter(screen->availableGeometry().center());
            w->move(frame.topLeft());
        }
    }
}

void QtWindowManager::show() {
    QWidget* w = window();
    if (!w)
        return;
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    // Showing is not focusing: focus() does that when asked.
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->show();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void QtWindowManager::focus() {
    QWidget* w = window();
    if (!w)
        return;
    w->raise();
    w->activateWindow();
}

void QtWindowManager::hide() {
    if (QWidget* w = window())
        w->hide();
}

bool QtWindowManager::isVisible() const {
    const QWidget* w = window();
    // Qt counts a minimised window as visible, so that case is ruled out here.
    return w && w->isVisible() && !w->isMinimized();
}

bool QtWindowManager::isMaximized() const {
    const QWidget* w = window();
    return w && w->isMaximized();
}

void QtWindowManager::maximize() {
    QWidget* w = window();
    if (!w)
        return;
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

QSizeF QtWindowManager::size() const {
    const QWidget* w = window();
    return w ? QSizeF(w->size()) : QSizeF();
}

std::optional<QPointF> QtWindowManager::position() const {
    const QWidget* w = window();
    if (!w || positionHidden())
        return std::nullopt;
    return QPointF(w->pos());
}

void QtWindowManager::setPosition(QPointF position) {
    if (QWidget* w = window(); w && !positionHidden())
        w->move(position.toPoint());
}

void QtWindowManager::setSkipTaskbar(bool) {
    // A hidden window has no task-bar entry and a shown one always has one: nothing more to do here.
}

void QtWindowManager::setPreventClose(bool prevent) {
    // Called for its side effect: without the filter in place no close request would be caught.
    window();
    preventClose_ = prevent;
    // From now on the application ends only through its own quit, never because a window went away.
    if (prevent)
        QGuiApplication::setQuitOnLastWindowClosed(false);
}

void QtWindowManager::setBadgeLabel(const QString&) {
    // The desktop shows no text on an application's icon.
}

void QtWindowManager::destroy() {
    // Lifted first, so that a close event sent while quitting is not ignored.
    preventClose_ = false;
    if (QWidget* w = window())
        w->hide();
    QCoreApplication::quit();
}

QList<DisplayArea> QtWindowManager::displays() const {
    QList<DisplayArea> areas;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen is moved to the front rather than added twice, so the first area is its
    // own.
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && screens.removeOne(primary))
        screens.prepend(primary);
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        areas.append(DisplayArea{QPointF(area.topLeft()), QSizeF(area.size())});
    }
    return areas;
}

void QtWindowManager::addListener(WindowListener* listener) {
    window();
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void QtWindowManager::removeListener(WindowListener* listener) {
    std::erase(listeners_, listener);
}

void QtWindowManager::emitEvent(WindowEvent event) {
    // A listener may remove itself while it is told.
    const auto listeners = listeners_;
    // The copy keeps the loop valid when the list changes, and the lookup passes over a listener
    // removed by an earlier one.
    for (WindowListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->onWindowEvent(event);
    }
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        if (preventClose_) {
            event->ignore();
            emitEvent(WindowEvent::close);
            // Returning true keeps the window from handling the event, so it stays open and the
            // listeners decide.
            return true;
        }
        break;
    case QEvent::WindowActivate:
        emitEvent(WindowEvent::focus);
        break;
    case QEvent::WindowDeactivate:
        emitEvent(WindowEvent::blur);
        break;
    case QEvent::Move:
        // start() begins the wait again: moves at 0, 100 and 300 ms give one report at 700 ms.
        // Moves while the window is hidden are not reported.
        if (window_->isVisible())
            moveSettled_.start();
        break;
    case QEvent::Resize:
        if (window_->isVisible())
            resizeSettled_.start();
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates now = window_->windowState();
        const Qt::WindowStates was = lastStates_;
        // Stored before the listeners run, so a state change made by one of them is compared with
        // this state.
        lastStates_ = now;
        // The two flags are judged apart: minimising a maximised window keeps its maximised flag
        // and reports minimize alone.
        if ((now & Qt::WindowMinimized) && !(was & Qt::WindowMinimized))
            emitEvent(WindowEvent::minimize);
        else if (!(now & Qt::WindowMinimized) && (was & Qt::WindowMinimized))
            emitEvent(WindowEvent::restore);
        if ((now & Qt::WindowMaximized) && !(was & Qt::WindowMaximized))
            emitEvent(WindowEvent::maximize);
        else if (!(now & Qt::WindowMaximized) && (was & Qt::WindowMaximized))
            emitEvent(WindowEvent::unmaximize);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
