#pragma once

#include "core/router/adaptive_layout/back_rule.h"
#include "widgets/router_view.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {
class NavigationRail;
}

// The frame of the tab shell: the branches' pages (a RouterView) and, beside them, a navigation rail of the current
// table's branches. It handles back requests nothing below has handled (the Back key, Alt+Left, the mouse's back
// button): a page above the branch root goes; on the root of "home" the platform is asked to leave; on any other
// root "home" is shown. Each branch keeps its own keyboard focus while another one is shown.
class MyAdaptiveLayout : public QWidget {
    Q_OBJECT
public:
    MyAdaptiveLayout(platform::Router& router, platform::PageFactory factory, QWidget* parent = nullptr);

    // The flags the router's current table was built with; none while the width class is unknown (no rail).
    void setFlags(std::optional<bool> isMobile, bool showProfiles);
    // The label of a branch by its name ("home", "settings", …).
    void setBranchLabel(std::function<QString(const QString& branch)> label);

    platform::RouterView* routerView() const { return view_; }
    platform::NavigationRail* rail() const { return rail_; }

    // A back request that nothing below handled.
    BackAction handleBack();

Q_SIGNALS:
    // Back on the root of "home": the platform's request to leave the application.
    void leaveRequested();

protected:
    bool event(QEvent* event) override;

private:
    void rebuildRail();
    void followRouter();
    void rememberFocus(QWidget* now);

    platform::Router& router_;
    platform::RouterView* view_;
    platform::NavigationRail* rail_;
    std::optional<bool> isMobile_;
    bool showProfiles_ = false;
    std::function<QString(const QString&)> label_;
    QHash<int, QPointer<QWidget>> focus_;
    int shownBranch_ = -1;
};
