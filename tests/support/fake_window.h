/*
 * Both fakes keep their whole state in public fields, so a test sets a field to choose what the
 * code under test sees and reads one to check what it did. The string lists calls and pushes give
 * the order of requests across methods, while counters and last values give the outcome. One
 * switch in each fake makes a single method throw after its request has been logged. Listeners are
 * held as plain pointers and not owned, so a listener has to be removed before it is destroyed if
 * events may still follow.
 */
#pragma once

// Fakes of the window and tray facilities: they record what they were asked and report events on demand.

#include "features/system_tray/system_tray.h"
#include "features/window/window_manager.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace testsupport {

class FakeWindowManager final : public WindowManager {
public:
    void prepare(QSizeF prepareSize, bool center, QSizeF minimumSize) override {
        prepared = true;
        size_ = prepareSize;
        centered = center;
        minimum = minimumSize;
        calls << QStringLiteral("prepare");
    }
    void show() override {
        // Counted and logged before the possible throw: with failShow set, one attempt leaves
        // shows at 1 and "show" in calls, while visible keeps its old value.
        ++shows;
        calls << QStringLiteral("show");
        if (failShow)
            throw std::runtime_error("no window");
        visible = true;
    }
    void focus() override {
        ++focuses;
        calls << QStringLiteral("focus");
    }
    void hide() override {
        visible = false;
        calls << QStringLiteral("hide");
    }
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    void maximize() override {
        maximized = true;
        calls << QStringLiteral("maximize");
    }
    QSizeF size() const override { return size_; }
    std::optional<QPointF> position() const override { return position_; }
    void setPosition(QPointF at) override {
        position_ = at;
        calls << QStringLiteral("setPosition");
    }
    // This setter and the next two leave no entry in calls, so a test that compares the whole
    // sequence does not see them.
    void setSkipTaskbar(bool skip) override { skipTaskbar = skip; }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    void setBadgeLabel(const QString& label) override { badgeLabels << label; }
    // Only counts the request: visible and the listeners stay as they were, and a second call
    // makes quits 2.
    void destroy() override {
        ++quits;
        calls << QStringLiteral("destroy");
    }
    QList<DisplayArea> displays() const override { return screens; }
    void addListener(WindowListener* listener) override { listeners.push_back(listener); }
    // Erases every equal pointer, so a listener added twice is gone after one removal; an unknown
    // one changes nothing.
    void removeListener(WindowListener* listener) override { std::erase(listeners, listener); }

    void emit(WindowEvent event) {
        // The loop walks a copy because a listener may add or remove listeners while it handles
        // the event, which would invalidate iterators of the live vector. One removed during the
        // round is still told, so it must stay alive until the round ends.
        const auto copy = listeners;
        for (WindowListener* listener : copy)
            listener->onWindowEvent(event);
    }

    // One display of 1920 x 1080 whose visible area starts below a 32 px panel.
    QList<DisplayArea> screens{DisplayArea{QPointF(0, 32), QSizeF(1920, 1048)}};
    QSizeF size_{868, 668};
    // Empty until a position is set, so code under test first meets a window without a known
    // place.
    std::optional<QPointF> position_;
    QSizeF minimum;
    QStringList calls;
    QStringList badgeLabels;
    std::vector<WindowListener*> listeners;
    bool prepared = false;
    bool centered = false;
    bool visible = false;
    bool maximized = false;
    bool skipTaskbar = false;
    bool preventClose = false;
    bool failShow = false;
    int shows = 0;
    int focuses = 0;
    int quits = 0;
};

class FakeSystemTray final : public SystemTray {
public:
    bool isAvailable() const override { return available; }
    bool darkAppearance() const override { return dark; }
    void setIcon(const QString& assetPath) override {
        // Logged before the refusal: with failIcon set, pushes grows by "icon" but icon keeps the
        // previous path.
        pushes << QStringLiteral("icon");
        if (failIcon)
            throw std::runtime_error("the tray refused the icon");
        icon = assetPath;
    }
    void setToolTip(const QString& text) override {
        pushes << QStringLiteral("toolTip");
        toolTip = text;
    }
    void setContextMenu(const QList<TrayMenuItem>& items) override {
        pushes << QStringLiteral("menu");
        menu = items;
    }
    void popUpContextMenu() override { ++popUps; }
    void destroy() override {
        destroyed = true;
        pushes << QStringLiteral("destroy");
    }
    void addListener(SystemTrayListener* listener) override { listeners.push_back(listener); }
    void removeListener(SystemTrayListener* listener) override { std::erase(listeners, listener); }

    // Gives the first entry with this key, or null when there is none. The pointer leads into
    // menu, so the next setContextMenu makes it dangle: look the item up again after each push.
    const TrayMenuItem* item(const QString& key) const {
        const auto found = std::find_if(menu.begin(), menu.end(), [&](const TrayMenuItem& i) { return i.key == key; });
        return found == menu.end() ? nullptr : &*found;
    }

    bool available = true;
    bool dark = true;
    bool failIcon = false;
    bool destroyed = false;
    int popUps = 0;
    QString icon;
    QString toolTip;
    QList<TrayMenuItem> menu;
    QStringList pushes;
    std::vector<SystemTrayListener*> listeners;
};

} // namespace testsupport
