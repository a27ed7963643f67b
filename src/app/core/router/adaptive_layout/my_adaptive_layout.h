#pragma once

#include "core/router/adaptive_layout/back_rule.h"
#include "widgets/router_view.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

// The frame of the tab shell: the pages of the current branch (a RouterView). There is no tab bar or rail: the screens
// switch branches themselves (home's menu, the home buttons of the other roots). It handles back requests nothing below has handled (the Back key, Alt+Left, the mouse's back
// button): a page above the branch root goes; on the root of "home" the platform is asked to leave; on any other
// root "home" is shown. Each branch keeps its own keyboard focus while another one is shown.
class MyAdaptiveLayout : public QWidget {
    Q_OBJECT
public:
    MyAdaptiveLayout(platform::Router& router, platform::PageFactory factory, QWidget* parent = nullptr);

    // The flags the router's current table was built with; none while the width class is unknown.
    void setFlags(std::optional<bool> isMobile, bool showProfiles);

    platform::RouterView* routerView() const { return view_; }

    // A back request that nothing below handled.
    BackAction handleBack();

Q_SIGNALS:
    // Back on the root of "home": the platform's request to leave the application.
    void leaveRequested();

protected:
    bool event(QEvent* event) override;

private:
    void followRouter();
    void rememberFocus(QWidget* now);

    platform::Router& router_;
    platform::RouterView* view_;
    std::optional<bool> isMobile_;
    bool showProfiles_ = false;
    QHash<int, QPointer<QWidget>> focus_;
    int shownBranch_ = -1;
};
